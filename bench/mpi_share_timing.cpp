// Times how the input reaches the ranks of an MPI job, as random_move_mpi
// does it: rank 0 reads the fitness matrix, then the broadcast hands its
// fitness values to every other rank. Prints both times as rank 0 sees them
// (MPI_Wtime; the broadcast from the end of the reading to a barrier after
// the last rank has its cells) and their ratio, and the peak memory of the
// machine's ranks together: each rank's peak (VmHWM) less the shared pages it
// maps, plus the shared pages once, against cells x 80 bytes. The mode chooses what the process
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
#include <fstream>
#include <string>
#include <vector>

#include "grid/matrix_reader.h"
#include "job/job.h"
#include "platform/fatal.h"

namespace {

// A "Name:   N kB" field of /proc/self/status, in bytes.
double status_bytes(const std::string& name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atof(line.c_str() + name.size() + 1) * 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  job_begin(&argc, &argv);
  set_stop_hook(job_stop);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MATRIX [none|read|share]\n", argv[0]);
    return 2;
  }
  const std::string mode = argc > 2 ? argv[2] : "share";
  space_t space;
  int64_t width = 0;
  std::vector<int64_t> starts;
  // Reading alone, the grid is rank 0's own, as random_move's is.
  grid_memory* memory = mode == "read" ? nullptr : job_grid_memory();
  const double begin = MPI_Wtime();
  if (mode != "none" && job_reads_input()) {
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !read_matrix(fd, argv[1], memory, &space, &width).is_ok()) {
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
  // The shared pages (the grid) are counted once, as the most any rank maps.
  const double shared_pages = status_bytes("RssShmem");
  const double own = status_bytes("VmHWM") - shared_pages;
  double all_own = 0, most_shared = 0;
  MPI_Reduce(&own, &all_own, 1, MPI_DOUBLE, MPI_SUM, 0, MPI_COMM_WORLD);
  MPI_Reduce(&shared_pages, &most_shared, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
  const double peak = all_own + most_shared;
  const double grid = static_cast<double>(space.size() * sizeof(dot_t));
  std::printf(
      "%s: %zu cells, %d ranks: read %.3f s, broadcast %.3f s, ratio %.3f; "
      "machine's peak %.0f MB, %.2f x cells x 80 B\n",
      mode.c_str(), space.size(), ranks, read - begin, shared - read,
      (shared - read) / (read - begin), peak / 1e6, peak / grid);
  return 0;
}
