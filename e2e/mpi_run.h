// MPI jobs of the e2e tests on this machine: `mpirun -n RANKS` of a built
// program, ended by `timeout` if it hangs.
#ifndef RANDOM_MOVE_E2E_MPI_RUN_H_
#define RANDOM_MOVE_E2E_MPI_RUN_H_

#include <string>
#include <vector>

#include "e2e/run_program.h"

struct mpi_job {
  std::string directory;     // the job's working directory
  std::string binary;        // random_move_mpi or random_move_density_mpi
  int ranks = 1;
  int ranks_per_node = 0;    // > 0: RM_MPI_RANKS_PER_NODE, one machine laid out as nodes
  std::string stdin_path;    // empty: no standard input
};

// Runs the job with `args` after the binary; status 124 after 60 s.
program_result run_mpi_job(const mpi_job& job, const std::vector<std::string>& args);

#endif  // RANDOM_MOVE_E2E_MPI_RUN_H_
