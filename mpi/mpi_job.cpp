// A run spread over the ranks of an MPI job. Rank 0 reads the input and
// broadcasts the fitness values and the start indices, so that the files need
// only be on its machine and the text is parsed once; every rank computes the
// probabilities itself and walks the points rank, rank + N, ... on its own
// threads. A fatal stop of rank 0 while the others wait for the input ends
// them with status 1 too; an abort on any rank ends the job through
// MPI_Abort with status 2.
#include <fcntl.h>
#include <mpi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "job/job.h"
#include "platform/fatal.h"
#include "platform/parallel.h"

namespace {

int rank = 0;
int ranks = 1;
// Rank 0 between job_begin and job_share_input: the others wait for it.
bool input_pending = false;
int saved_stderr = -1;

// What rank 0 sends first.
struct input_header {
  int64_t stopped = 0;  // rank 0 made a fatal stop: no input follows
  int64_t cells = 0;
  int64_t width = 0;
  int64_t starts = 0;
};

void broadcast_header(input_header* header) {
  MPI_Bcast(header, 4, MPI_INT64_T, 0, MPI_COMM_WORLD);
}

// MPI counts are ints: large arrays go in pieces of at most 2^24 elements.
// Rank 0 may hold more start positions than points: only `count` go.
void broadcast_starts(int64_t* starts, std::size_t count) {
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  for (std::size_t done = 0; done < count; done += kPiece) {
    const int piece = static_cast<int>(std::min(kPiece, count - done));
    MPI_Bcast(starts + done, piece, MPI_INT64_T, 0, MPI_COMM_WORLD);
  }
}

// Runs body(begin, end) on [0, count) cut into one range per CPU of the
// rank (at most 16): packing and unpacking cells is memory-bound, and one
// core does not reach the memory's bandwidth.
template <class Body>
void in_parallel(std::size_t count, const Body& body) {
  const int64_t threads = std::min<int64_t>(usable_cpus(), 16);
  const std::size_t share = (count + static_cast<std::size_t>(threads) - 1) /
                            static_cast<std::size_t>(threads);
  run_pieces(threads, threads, [&](int64_t piece) {
    const std::size_t begin = static_cast<std::size_t>(piece) * share;
    if (begin < count) body(begin, std::min(count, begin + share));
  });
}

// The fitness values travel as 8 bytes a cell, not 80, packed into (and on
// the other ranks unpacked from) one buffer of 32 MiB a piece.
void broadcast_fitness(space_t* space) {
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  const std::size_t cells = space->size();
  std::vector<double> buffer(std::min(kPiece, cells));
  for (std::size_t begin = 0; begin < cells; begin += kPiece) {
    const std::size_t n = std::min(kPiece, cells - begin);
    dot_t* cell = space->data() + begin;
    if (rank == 0) {
      in_parallel(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) buffer[k] = cell[k].fitness;
      });
    }
    MPI_Bcast(buffer.data(), static_cast<int>(n), MPI_DOUBLE, 0, MPI_COMM_WORLD);
    if (rank != 0) {
      in_parallel(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) cell[k].fitness = buffer[k];
      });
    }
  }
}

// A grid of `cells` zero cells. Faulting it in costs more than receiving
// it, as the kernel zeroes every page on first touch: threads fault their
// own ranges at once where the kernel can (MADV_POPULATE_WRITE), before the
// cells are constructed.
void make_grid(space_t* space, std::size_t cells) {
  *space = space_t();
  space->reserve(cells);
  char* memory = reinterpret_cast<char*>(space->data());
  constexpr std::size_t kUnit = std::size_t{2} << 20;
  in_parallel((cells * sizeof(dot_t) + kUnit - 1) / kUnit, [&](std::size_t from, std::size_t to) {
    const std::size_t bytes = std::min(to * kUnit, cells * sizeof(dot_t)) - from * kUnit;
    madvise(memory + from * kUnit, bytes, MADV_POPULATE_WRITE);
  });
  space->resize(cells);
}

void restore_stderr() {
  if (saved_stderr < 0) return;
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  saved_stderr = -1;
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
  if (header.stopped != 0) std::exit(1);  // rank 0 has reported its fatal stop
  if (rank != 0) {
    try {
      make_grid(space, static_cast<std::size_t>(header.cells));
    } catch (const std::bad_alloc&) {
      restore_stderr();
      abort_run("rank " + std::to_string(rank) + ": no memory for a grid of " +
                std::to_string(header.cells) + " cells");
    }
    *width = header.width;
    original_pos->resize(static_cast<std::size_t>(header.starts));
  }
  broadcast_fitness(space);
  broadcast_starts(original_pos->data(), static_cast<std::size_t>(header.starts));
}

void job_begin_walk(walk_options* options) {
  options->first_point = rank;
  options->point_stride = ranks;
  // One rank's progress would tell only of its own share.
  if (ranks > 1) options->show_progress = false;
  restore_stderr();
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
