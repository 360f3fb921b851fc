// The two-node jobs of the e2e tests.
#include "e2e/two_nodes.h"

#include <string>

#include "e2e/mpi_run.h"

namespace {

const char kTwoNodes[] = RANDOM_MOVE_SOURCE_DIR "/scripts/two_nodes.sh";

}  // namespace

std::string two_nodes_missing() {
  program_run check;
  check.binary = kTwoNodes;
  check.args = {"--check"};
  const program_result result = run_program(check);
  if (result.exit_status == 0) return "";
  return "two nodes cannot be made here: " + result.err;
}

program_result run_on_two_nodes(const std::string& directory, const std::string& binary,
                                const std::vector<std::string>& args) {
  program_run r;
  r.binary = "/usr/bin/timeout";
  r.working_directory = directory;
  // When a rank ends with a status other than 0, mpirun ends the others with
  // SIGTERM and by default waits a second before each SIGKILL, which over
  // two nodes adds up to seconds a case; the ranks end on their own.
  r.args = {"60", kTwoNodes, "--mca", "odls_base_sigkill_timeout", "0", "--", binary};
  r.args.insert(r.args.end(), args.begin(), args.end());
  program_result result = run_program(r);
  result.err = without_runtime_notes(result.err);
  return result;
}
