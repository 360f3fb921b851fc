// The ranks of an MPI job as a run sees them: nodes of ranks that share
// memory, each led by its lowest rank, and the leaders of all nodes, rank 0
// first. Also what only rank 0 may show: every other rank's standard output
// is silenced for good and its standard error until the walk, so that the
// messages, an option error and a fatal stop appear once.
// Filled once on the main thread before anything else reads it.
#ifndef RANDOM_MOVE_MPI_JOB_RANKS_H_
#define RANDOM_MOVE_MPI_JOB_RANKS_H_

#include <mpi.h>

#include <string_view>

struct job_ranks {
  int rank = 0;
  int ranks = 1;
  // The ranks of this node, its leader first.
  MPI_Comm node = MPI_COMM_NULL;
  int node_rank = 0;
  int node_size = 1;
  // The leaders of all nodes, rank 0 first; MPI_COMM_NULL on the others.
  MPI_Comm leaders = MPI_COMM_NULL;
  int leaders_size = 1;

  bool leads_node() const { return node_rank == 0; }
  // Whether other ranks of the node wait for this one's grid.
  bool node_shares() const { return node_size > 1; }
};

// After MPI_Init: this rank's place in the job. The ranks that share memory
// make a node. The tests lay one machine out as several nodes with
// RM_MPI_RANKS_PER_NODE=K: ranks 0 to K - 1 make the first, and so on, so
// that the path between nodes runs on one machine.
job_ranks split_job_ranks();

// On every rank but 0: silences standard output for good and standard error
// until show_errors().
void silence_output(const job_ranks& ranks);
void show_errors();

// This rank's abort, "panic: rank R: TEXT", shown whatever was silenced.
[[noreturn]] void abort_rank(const job_ranks& ranks, std::string_view text);

#endif  // RANDOM_MOVE_MPI_JOB_RANKS_H_
