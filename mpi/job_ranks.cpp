// Splitting the job into nodes, and the silenced output of ranks but 0.
#include "mpi/job_ranks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fatal.h"

namespace {

// Standard error as it was before silence_output, while it is silenced.
int saved_stderr = -1;

void silence(int fd) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, fd);
  close(null);
}

}  // namespace

job_ranks split_job_ranks() {
  job_ranks r;
  MPI_Comm_rank(MPI_COMM_WORLD, &r.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &r.ranks);
  const char* per_node = std::getenv("RM_MPI_RANKS_PER_NODE");
  const int k = per_node == nullptr ? 0 : std::atoi(per_node);
  if (k < 1) {
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, r.rank, MPI_INFO_NULL, &r.node);
  } else {
    MPI_Comm shared = MPI_COMM_NULL;
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, r.rank, MPI_INFO_NULL, &shared);
    int shared_rank = 0;
    MPI_Comm_rank(shared, &shared_rank);
    MPI_Comm_split(shared, shared_rank / k, r.rank, &r.node);
    MPI_Comm_free(&shared);
  }
  MPI_Comm_rank(r.node, &r.node_rank);
  MPI_Comm_size(r.node, &r.node_size);
  // Rank 0 has the lowest rank of its node, so it leads it.
  MPI_Comm_split(MPI_COMM_WORLD, r.leads_node() ? 0 : MPI_UNDEFINED, r.rank, &r.leaders);
  if (r.leaders != MPI_COMM_NULL) MPI_Comm_size(r.leaders, &r.leaders_size);
  return r;
}

void silence_output(const job_ranks& ranks) {
  if (ranks.rank == 0) return;
  silence(STDOUT_FILENO);
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  silence(STDERR_FILENO);
}

void show_errors() {
  if (saved_stderr < 0) return;
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  saved_stderr = -1;
}

void abort_rank(const job_ranks& ranks, std::string_view text) {
  show_errors();
  abort_run("rank " + std::to_string(ranks.rank) + ": " + std::string(text));
}
