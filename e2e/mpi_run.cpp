#include "e2e/mpi_run.h"

#include <unistd.h>

#include <string>
#include <vector>

program_result run_mpi_job(const mpi_job& job, const std::vector<std::string>& args) {
  program_run r;
  r.binary = "/usr/bin/timeout";
  r.working_directory = job.directory;
  r.stdin_path = job.stdin_path;
  r.args = {"60", MPIRUN_BINARY, "-q", "--oversubscribe"};
  if (geteuid() == 0) r.args.push_back("--allow-run-as-root");
  if (job.ranks_per_node > 0) {
    r.args.insert(r.args.end(),
                  {"-x", "RM_MPI_RANKS_PER_NODE=" + std::to_string(job.ranks_per_node)});
  }
  r.args.insert(r.args.end(), {"-n", std::to_string(job.ranks), job.binary});
  r.args.insert(r.args.end(), args.begin(), args.end());
  return run_program(r);
}

std::string mpirun_missing() {
  if (access(MPIRUN_BINARY, X_OK) == 0) return "";
  return std::string("MPI jobs were not tested: there is no mpirun (") + MPIRUN_BINARY +
         "; Debian's openmpi-bin)";
}
