// A run spread over the ranks of an MPI job. Rank 0 reads the input and
// broadcasts the fitness values and the start indices, so that the files need
// only be on its machine and the text is parsed once; every rank computes the
// probabilities itself and walks the points rank, rank + N, ... on its own
// threads. A fatal stop of rank 0 while the others wait for the input ends
// them with status 1 too; an abort on any rank ends the job through
// MPI_Abort with status 2.
#include <fcntl.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "job/job.h"
#include "platform/fatal.h"

namespace {

int rank = 0;
int ranks = 1;
// Rank 0 between job_begin and job_share_input: the others wait for it.
bool input_pending = false;
int saved_stderr = -1;

// What rank 0 sends first; `stopped` tells the others that it made a fatal
// stop and no input follows.
struct input_header {
  int64_t stopped = 0;
  int64_t cells = 0;
  int64_t width = 0;
  int64_t starts = 0;
};

void broadcast_header(input_header* header) {
  MPI_Bcast(header, 4, MPI_INT64_T, 0, MPI_COMM_WORLD);
}

// MPI counts are ints: large arrays go in pieces of at most 2^24 elements,
// each `extent` bytes apart.
void broadcast_pieces(void* data, int64_t count, MPI_Datatype type, int64_t extent) {
  constexpr int64_t kPiece = int64_t{1} << 24;
  char* bytes = static_cast<char*>(data);
  for (int64_t done = 0; done < count; done += kPiece) {
    const int piece = static_cast<int>(std::min(kPiece, count - done));
    MPI_Bcast(bytes + done * extent, piece, type, 0, MPI_COMM_WORLD);
  }
}

// The fitness field of consecutive cells, read and written in place: the
// cells travel as 8 bytes each, not 80, and no copy is packed.
MPI_Datatype cell_fitness_type() {
  MPI_Datatype type;
  MPI_Type_create_resized(MPI_DOUBLE, 0, sizeof(dot_t), &type);
  MPI_Type_commit(&type);
  return type;
}

void end_job(int status) {
  if (status == 2) MPI_Abort(MPI_COMM_WORLD, 2);
  if (input_pending) {
    input_pending = false;
    input_header header;
    header.stopped = 1;
    broadcast_header(&header);
  }
}

// Every way out of main and exit() passes here, so that each rank leaves the
// job in order and mpirun reports the status it ended with.
void finalize_at_exit() {
  int finalized = 0;
  MPI_Finalized(&finalized);
  if (!finalized) MPI_Finalize();
}

void silence(int fd) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, fd);
  close(null);
}

}  // namespace

void job_begin(int* argc, char*** argv) {
  // Only the thread that aborts calls MPI while the walk runs.
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  std::atexit(finalize_at_exit);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  set_stop_hook(end_job);
  if (rank == 0) {
    input_pending = ranks > 1;
    return;
  }
  silence(STDOUT_FILENO);
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  silence(STDERR_FILENO);
}

bool job_reads_input() { return rank == 0; }

void job_share_input(space_t* space, int64_t* width, std::vector<int64_t>* original_pos,
                     int64_t num_of_point) {
  if (ranks == 1) return;
  input_header header;
  if (rank == 0) {
    input_pending = false;
    header.cells = static_cast<int64_t>(space->size());
    header.width = *width;
    header.starts = std::max<int64_t>(num_of_point, 0);
  }
  broadcast_header(&header);
  if (header.stopped != 0) std::exit(1);  // rank 0 has reported the fatal stop
  if (rank != 0) {
    space->resize(static_cast<std::size_t>(header.cells));
    original_pos->resize(static_cast<std::size_t>(header.starts));
    *width = header.width;
  }
  MPI_Datatype fitness = cell_fitness_type();
  broadcast_pieces(space->data(), header.cells, fitness, sizeof(dot_t));
  MPI_Type_free(&fitness);
  broadcast_pieces(original_pos->data(), header.starts, MPI_INT64_T, sizeof(int64_t));
}

void job_begin_walk(walk_options* options) {
  options->first_point = rank;
  options->point_stride = ranks;
  // One rank's progress would tell only of its own share.
  if (ranks > 1) options->show_progress = false;
  if (saved_stderr >= 0) {
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    saved_stderr = -1;
  }
}

// A rank that has finished waits without spinning, so that it leaves its
// CPUs to ranks still walking on the same machine.
void job_end_walk() {
  if (ranks == 1) return;
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  int done = 0;
  for (;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done != 0) return;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}
