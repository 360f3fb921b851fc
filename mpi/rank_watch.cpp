// The watcher is the process mpirun started, forked before MPI_Init so
// that it holds nothing of MPI's: it only waits, passes signals on, and
// says how the rank ended when nobody else would.
#include "mpi/rank_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/write_all.h"

namespace {

// The signals a watcher passes on to its rank: those that end a process or
// stop and continue it, as mpirun and a user send them.
constexpr int kPassedOn[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                             SIGUSR2, SIGALRM, SIGCONT, SIGTSTP};

volatile sig_atomic_t rank_pid = 0;
volatile sig_atomic_t job_parent = 0;
// A signal from the job's own process (mpirun or its daemon) came to the
// watcher too: the job is being stopped, which this rank's end does not
// explain.
volatile sig_atomic_t stopped_by_job = 0;

void pass_on(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (info != nullptr && info->si_pid == job_parent && signal_number != SIGCONT &&
      signal_number != SIGTSTP) {
    stopped_by_job = 1;
  }
  if (rank_pid > 0) ::kill(rank_pid, signal_number);
  errno = saved_errno;
}

// The rank in the job, as Open MPI's launcher (or PMIx) tells each process,
// or nullptr outside mpirun.
const char* rank_in_environment() {
  for (const char* name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

std::string end_line(const char* program, const char* rank, pid_t pid, int signal_number) {
  const char* slash = std::strrchr(program, '/');
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  const char* name = ::strsignal(signal_number);
  std::string line = std::string(slash != nullptr ? slash + 1 : program) + ": rank " + rank +
                     " (pid " + std::to_string(pid) + (host[0] != '\0' ? " on " : "") + host +
                     ") was killed by signal " + std::to_string(signal_number);
  if (name != nullptr) line += std::string(" (") + name + ")";
  line += "\n";
  return line;
}

[[noreturn]] void watch(pid_t rank, const char* program, const char* rank_text) {
  rank_pid = rank;
  // The rank alone reads what mpirun forwards, and writes the messages.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  struct sigaction action {};
  action.sa_sigaction = pass_on;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kPassedOn) sigaction(signal_number, &action, nullptr);
  int status = 0;
  while (::waitpid(rank, &status, 0) < 0) {
    if (errno != EINTR) ::_exit(1);
  }
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  const int signal_number = WTERMSIG(status);
  if (!stopped_by_job) write_all(STDERR_FILENO, end_line(program, rank_text, rank, signal_number));
  // End as the rank did, without a core of the watcher's own.
  const struct rlimit no_core { 0, 0 };
  ::setrlimit(RLIMIT_CORE, &no_core);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

void watch_rank(const char* program) {
  const char* rank_text = rank_in_environment();
  if (rank_text == nullptr) return;
  const pid_t watcher = ::getpid();
  job_parent = ::getppid();
  const pid_t rank = ::fork();
  if (rank < 0) return;  // no watcher: the rank runs as it always did
  if (rank == 0) {
    // The rank ends with its watcher, which mpirun ends to stop the job.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != watcher) ::_exit(1);
    return;
  }
  watch(rank, program, rank_text);
}
