// The two-node jobs of the e2e tests.
#include "e2e/two_nodes.h"

#include <cstddef>
#include <string>

namespace {

const char kTwoNodes[] = RANDOM_MOVE_SOURCE_DIR "/scripts/two_nodes.sh";

// On a loaded machine Open MPI's runtime may add notes of its own to
// mpirun's standard error: its ssh-style launcher finding the far node's
// daemon already running its command, or its process server losing a
// daemon that the end of a failed job took down first:
//   [node1:24153] plm:rsh: Warning: setpgid(24253,24253) failed in parent ...
//   [node1:09512] PMIX ERROR: UNREACHABLE in file ... at line 3134
// Such lines begin with "[HOST:PID] ", which nothing of ours writes; they
// are the runtime's, not the job's, and are left out of what is compared.
bool runtime_note(const std::string& line) {
  const std::size_t colon = line.find(':');
  const std::size_t close = line.find("] ");
  if (!line.starts_with("[") || colon == std::string::npos || close == std::string::npos ||
      colon > close || colon + 1 == close) {
    return false;
  }
  for (std::size_t k = colon + 1; k < close; ++k) {
    if (line[k] < '0' || line[k] > '9') return false;
  }
  return true;
}

std::string without_runtime_notes(const std::string& err) {
  std::string kept;
  std::size_t begin = 0;
  while (begin < err.size()) {
    std::size_t end = err.find('\n', begin);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string line = err.substr(begin, end - begin);
    if (!runtime_note(line)) kept += line;
    begin = end;
  }
  return kept;
}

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
