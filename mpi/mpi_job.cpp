// A run spread over the ranks of an MPI job (job/job.h): rank 0 reads the
// input, input_sharing hands it to every rank, each node's leader computes
// the probabilities into the node's shared grid, and every rank walks the
// points rank, rank + N, ... on its own threads. A fatal stop of a leader
// while other ranks wait for it ends them with status 1 too; an abort on any
// rank ends the job through MPI_Abort with status 2.
#include <mpi.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/flags.h"
#include "base/quote.h"
#include "job/job.h"
#include "mpi/exact_bands.h"
#include "mpi/exit_keeper.h"
#include "mpi/input_sharing.h"
#include "mpi/job_ranks.h"
#include "mpi/rank_watch.h"

namespace {

job_ranks ranks;
// Made once the ranks are known, in job_begin.
std::optional<input_sharing> sharing;
// -exit_keeper: 1 starts the rank's keeper (mpi/exit_keeper.h).
int64_t exit_keeper = 0;

// Every way out of main and exit() passes here, so that each rank leaves the
// job in order and mpirun reports the status it ended with. The node's grid
// outlives it: only the end of the process (or its keeper, after it) frees
// it.
void finalize_at_exit() {
  int finalized = 0;
  MPI_Finalized(&finalized);
  if (!finalized) MPI_Finalize();
}

}  // namespace

void job_begin(int* argc, char*** argv) {
  // First, while this is the only thread: the process mpirun started
  // becomes the rank's watcher, and this one the rank (mpi/rank_watch.h).
  watch_rank(*argc > 0 ? (*argv)[0] : "random_move_mpi");
  // Only the thread that aborts calls MPI while the walk runs.
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  std::atexit(finalize_at_exit);
  ranks = split_job_ranks();
  sharing.emplace(ranks);
  silence_output(ranks);
}

void job_add_flags(flag_set* flags) {
  add_int_flag(flags, &exit_keeper, "exit_keeper", 0,
               "1: a keeper process frees each rank's memory after the rank ends, so that "
               "mpirun returns sooner (0: the rank frees it as it ends).");
}

// Before the input is read, so that the quarter-of-memory rule sees every
// grid (exit_keeper.h). The threads running by now are MPI's, which do not
// fork.
void job_apply_flags(const flag_set& flags) {
  if (exit_keeper != 0 && exit_keeper != 1) {
    usage_error(flags, "invalid value " + quote(std::to_string(exit_keeper)) +
                           " for flag -exit_keeper: must be 0 (off) or 1 (on)");
  }
  if (exit_keeper == 1) keep_memory_past_exit();
}

void job_stop(int status) {
  if (status == 2) MPI_Abort(MPI_COMM_WORLD, 2);
  sharing->tell_stop();
}

bool job_reads_input() { return ranks.rank == 0; }

grid_memory* job_grid_memory() { return &*sharing; }

void job_share_input(space_t* space, int64_t* width, std::vector<int64_t>* original_pos,
                     int64_t num_of_point) {
  sharing->share(space, width, original_pos, num_of_point);
}

void job_share_values(fitness_values* values, int64_t* width, std::vector<int64_t>* original_pos,
                      int64_t num_of_point) {
  sharing->share_values(values, width, original_pos, num_of_point);
}

Status job_initialize_probabilities(space_t& space, int64_t w, std::string_view path) {
  return sharing->initialize_probabilities(space, w, path);
}

void job_begin_walk(walk_options* options) {
  options->first_point = ranks.rank;
  options->point_stride = ranks.ranks;
  // One rank's progress would tell only of its own share.
  if (ranks.ranks > 1) options->show_progress = false;
  show_errors();
}

// A rank that has finished waits without spinning, so that it leaves its
// CPUs to ranks still walking on the same machine.
void job_end_walk() {
  if (ranks.ranks == 1) return;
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

void job_share_seed(uint64_t* seed) {
  if (ranks.ranks > 1) MPI_Bcast(seed, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
}

// MPI counts are ints, and rank 0 adds what it receives into its own
// counts: pieces of 2^22 counts (32 MiB) bound both.
void job_sum_visits(uint64_t* visits, std::size_t cells) {
  if (ranks.ranks == 1) return;
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  for (std::size_t done = 0; done < cells; done += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, cells - done));
    if (ranks.rank == 0) {
      MPI_Reduce(MPI_IN_PLACE, visits + done, n, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
    } else {
      MPI_Reduce(visits + done, nullptr, n, MPI_UINT64_T, MPI_SUM, 0, MPI_COMM_WORLD);
    }
  }
}

// In pieces of 2^26 bytes, within MPI's int counts.
void job_share_bytes(void* data, std::size_t bytes) {
  if (ranks.ranks == 1) return;
  constexpr std::size_t kPiece = std::size_t{1} << 26;
  auto* at = static_cast<char*>(data);
  for (std::size_t done = 0; done < bytes; done += kPiece) {
    const int n = static_cast<int>(std::min(kPiece, bytes - done));
    MPI_Bcast(at + done, n, MPI_BYTE, 0, MPI_COMM_WORLD);
  }
}

// Each rank's words come to rank 0 in turn, in pieces of 2^22 words.
void job_gather_words(std::vector<uint64_t>* words) {
  if (ranks.ranks == 1) return;
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  uint64_t count = words->size();
  if (ranks.rank != 0) {
    MPI_Send(&count, 1, MPI_UINT64_T, 0, 0, MPI_COMM_WORLD);
    for (std::size_t done = 0; done < count; done += kPiece) {
      const int n = static_cast<int>(std::min<std::size_t>(kPiece, count - done));
      MPI_Send(words->data() + done, n, MPI_UINT64_T, 0, 0, MPI_COMM_WORLD);
    }
    return;
  }
  for (int rank = 1; rank < ranks.ranks; ++rank) {
    uint64_t theirs = 0;
    MPI_Recv(&theirs, 1, MPI_UINT64_T, rank, 0, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    const std::size_t first = words->size();
    words->resize(first + theirs);
    for (std::size_t done = 0; done < theirs; done += kPiece) {
      const int n = static_cast<int>(std::min<std::size_t>(kPiece, theirs - done));
      MPI_Recv(words->data() + first + done, n, MPI_UINT64_T, rank, 0, MPI_COMM_WORLD,
               MPI_STATUS_IGNORE);
    }
  }
}

bool job_splits_landscape() { return ranks.ranks > 1; }

void job_share_shape(int64_t* cells, int64_t* width, std::vector<int64_t>* original_pos,
                     int64_t num_of_point) {
  sharing->share_shape(cells, width, original_pos, num_of_point);
}

Status job_exact_bands(const density_study& study, fitness_values* values, bool with_final,
                       const exact_band_deaths& deaths, const exact_rows_sink& sink) {
  if (ranks.ranks == 1) return Status::ok();
  return run_exact_bands(ranks, study, values, with_final, deaths, sink);
}
