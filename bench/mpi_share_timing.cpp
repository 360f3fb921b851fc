// Times how the input reaches the ranks of an MPI job, as random_move_mpi
// does it: rank 0 reads the fitness matrix, then the broadcast hands its
// fitness values to every other rank. Prints both times as rank 0 sees them
// (MPI_Wtime; the broadcast from the end of the reading to a barrier after
// the last rank has its cells) and their ratio. The mode chooses what the process
// does, so that whole runs can be timed against each other from outside:
//   none   MPI start and end only
//   read   rank 0 reads the matrix into memory of its own, as random_move
//          does, and the others wait
//   share  rank 0 reads the matrix as random_move_mpi does (into its node's
//          shared grid), then hands it to the other ranks
//
//   mpirun -n 4 build/bench/mpi_share_timing MATRIX [none|read|share]
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "grid/matrix_reader.h"
#include "job/job.h"

int main(int argc, char** argv) {
  job_begin(&argc, &argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MATRIX [none|read|share]\n", argv[0]);
    return 2;
  }
  const std::string mode = argc > 2 ? argv[2] : "share";
  space_t space;
  int64_t width = 0;
  std::vector<int64_t> starts;
  if (mode == "read") set_grid_memory_source({});
  const double begin = MPI_Wtime();
  if (mode != "none" && job_reads_input()) {
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !read_matrix(fd, argv[1], &space, &width).is_ok()) {
      std::fprintf(stderr, "cannot read %s\n", argv[1]);
      MPI_Abort(MPI_COMM_WORLD, 1);
    }
    close(fd);
  }
  const double read = MPI_Wtime();
  if (mode == "share") job_share_input(&space, &width, &starts, 0);
  MPI_Barrier(MPI_COMM_WORLD);
  const double shared = MPI_Wtime();
  int ranks = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  std::printf("%s: %zu cells, %d ranks: read %.3f s, broadcast %.3f s, ratio %.3f\n",
              mode.c_str(), space.size(), ranks, read - begin, shared - read,
              (shared - read) / (read - begin));
  return 0;
}
