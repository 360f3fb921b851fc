// MPI jobs of the e2e tests on this machine: `mpirun -n RANKS` of a built
// program, ended by `timeout` if it hangs.
#ifndef RANDOM_MOVE_E2E_MPI_RUN_H_
#define RANDOM_MOVE_E2E_MPI_RUN_H_

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/run_program.h"

struct mpi_job {
  std::string directory;  // the job's working directory
  std::string binary;     // random_move_mpi or random_move_density_mpi
  int ranks = 1;
  int ranks_per_node = 0;  // > 0: RM_MPI_RANKS_PER_NODE, one machine laid out as nodes
  std::string stdin_path;  // empty: no standard input
};

// The job with `args` after the binary, as a program to run: `timeout 60
// mpirun ...`, so that a job that hangs ends with status 124.
program_run mpi_job_run(const mpi_job& job, const std::vector<std::string>& args);

// Runs the job with `args` after the binary; status 124 after 60 s. Its
// `err` is without the runtime's notes (without_runtime_notes).
program_result run_mpi_job(const mpi_job& job, const std::vector<std::string>& args);

// `err` of an MPI job without the lines that Open MPI's runtime adds to
// mpirun's standard error on a loaded machine, which are not the job's:
// those of its processes, "[HOST:PID] ...", such as
//   [node1:24153] plm:rsh: Warning: setpgid(24253,24253) failed in parent ...
//   [node1:09512] PMIX ERROR: UNREACHABLE in file ... at line 3134
// and those of the event library under it, "[warn] ..." or "[err] ...",
// such as the one of a pipe that a process's end closed while the runtime
// still watched it:
//   [warn] Epoll MOD(1) on fd 28 failed. Old events were 6; read change was
//   0 (none); write change was 2 (del); close change was 0 (none): Bad file
//   descriptor
// Nothing of ours writes a line that begins with "[".
std::string without_runtime_notes(const std::string& err);

// Why this machine cannot run MPI jobs, or "" when it can.
std::string mpirun_missing();

// In a test's body or SetUp: skips the test for `why` unless it is empty,
// but fails it where CI is set, since CI must run these tests.
#define SKIP_UNLESS_EMPTY_OR_FAIL_IN_CI(why)                   \
  do {                                                         \
    const std::string skip_reason = (why);                     \
    if (!skip_reason.empty()) {                                \
      if (std::getenv("CI") != nullptr) FAIL() << skip_reason; \
      GTEST_SKIP() << skip_reason;                             \
    }                                                          \
  } while (false)

#endif  // RANDOM_MOVE_E2E_MPI_RUN_H_
