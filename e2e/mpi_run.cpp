/*
 * Builds the command line of an MPI job under a 60 second limit, runs it, and drops the MPI
 * runtime's own lines from its standard error. mpi_job_run only describes the process, so a caller
 * can start it itself and signal it while it runs. Such a caller has to filter the error text too,
 * which run_mpi_job otherwise does.
 */
#include "e2e/mpi_run.h"

#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

program_run mpi_job_run(const mpi_job& job, const std::vector<std::string>& args) {
  program_run r;
  r.binary = "/usr/bin/timeout";
  r.working_directory = job.directory;
  r.stdin_path = job.stdin_path;
  r.args = {"60", MPIRUN_BINARY, "-q", "--oversubscribe"};
  // Open MPI's mpirun refuses to run as root without this option. Like -x and -n it must precede
  // the binary, since whatever follows the binary goes to the program.
  if (geteuid() == 0) r.args.push_back("--allow-run-as-root");
  if (job.ranks_per_node > 0) {
    r.args.insert(r.args.end(),
                  {"-x", "RM_MPI_RANKS_PER_NODE=" + std::to_string(job.ranks_per_node)});
  }
  r.args.insert(r.args.end(), {"-n", std::to_string(job.ranks), job.binary});
  r.args.insert(r.args.end(), args.begin(), args.end());
  return r;
}

program_result run_mpi_job(const mpi_job& job, const std::vector<std::string>& args) {
  program_result result = run_program(mpi_job_run(job, args));
  result.err = without_runtime_notes(result.err);
  return result;
}

namespace {

bool runtime_note(const std::string& line) {
  if (line.starts_with("[warn] ") || line.starts_with("[err] ")) return true;
  const std::size_t colon = line.find(':');
  const std::size_t close = line.find("] ");
  if (!line.starts_with("[") || colon == std::string::npos || close == std::string::npos ||
      colon > close || colon + 1 == close) {
    return false;
  }
  // Only digits may stand between the colon and "] ": "[node1:24153] x" is a note, "[node1:abc] x"
  // is kept.
  for (std::size_t k = colon + 1; k < close; ++k) {
    if (line[k] < '0' || line[k] > '9') return false;
  }
  return true;
}

}  // namespace

std::string without_runtime_notes(const std::string& err) {
  std::string kept;
  std::size_t begin = 0;
  while (begin < err.size()) {
    std::size_t end = err.find('\n', begin);
    // The end lies past the newline, so kept lines stay byte for byte, including a last one
    // without a newline.
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(begin, end - begin);
    if (!runtime_note(line)) kept += line;
    begin = end;
  }
  return kept;
}

std::string mpirun_missing() {
  if (access(MPIRUN_BINARY, X_OK) == 0) return "";
  return std::string("MPI jobs were not tested: there is no mpirun (") + MPIRUN_BINARY +
         "; Debian's openmpi-bin)";
}
