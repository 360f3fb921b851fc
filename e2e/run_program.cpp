// Runs a program in a child process with its output captured in temporary
// files, so that large outputs never block on a pipe.
#include "e2e/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A variable that is set but empty counts as unset, so TEST_TMPDIR falls back to TMPDIR and that
// to /tmp.
std::string temp_root() {
  const char* dir = std::getenv("TEST_TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = std::getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  return dir;
}

int make_capture_file() {
  std::string pattern = temp_root() + "/rm_capture_XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  // Only the name goes; the open descriptor keeps the file alive until its last holder closes it,
  // so a test that dies leaves nothing behind.
  unlink(pattern.c_str());
  return fd;
}

std::string slurp(int fd) {
  std::string text;
  char buffer[65536];
  // The child wrote through a duplicate of this descriptor, which shares its offset, so the offset
  // stands at the end of the output. Without the rewind the first read would return nothing.
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  // The descriptor is used up here, so a running_program can be finished only once.
  close(fd);
  return text;
}

// A pseudo-terminal that passes bytes through unchanged (no LF to CR LF).
void open_terminal(int* master, int* slave) {
  termios raw{};
  cfmakeraw(&raw);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  if (openpty(master, slave, nullptr, &raw, &size) != 0) throw std::runtime_error("openpty failed");
}

// Everything written to the terminal until its last writer is gone: the
// read then fails with EIO.
std::string drain(int master) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(master);
  return text;
}

}  // namespace

program_result run_program(const program_run& run) { return finish_program(start_program(run)); }

running_program start_program(const program_run& run) {
  int out_fd = make_capture_file();
  int err_fd = -1, master = -1;
  if (run.stderr_terminal) {
    open_terminal(&master, &err_fd);
    // The child inherits the master side through fork; this flag makes execv drop it, so the
    // program never holds its own terminal's master.
    fcntl(master, F_SETFD, FD_CLOEXEC);
  } else {
    err_fd = make_capture_file();
  }
  std::vector<std::string> argv_strings;
  std::string path = run.binary;
  if (run.shell_prefix.empty()) {
    argv_strings.push_back(run.argv0.empty() ? run.binary : run.argv0);
  } else {
    path = "/bin/sh";
    // After -c and the script, sh takes the next word as $0 and the rest as "$@", so arguments
    // with spaces arrive whole. With the prefix "ulimit -f 10;" the script is: ulimit -f 10; exec
    // "$0" "$@". The exec keeps the pid, so signals and the exit status belong to the program and
    // not to the shell.
    argv_strings = {"sh", "-c", run.shell_prefix + " exec \"$0\" \"$@\"", run.binary};
  }
  for (const std::string& arg : run.args) argv_strings.push_back(arg);
  std::vector<char*> argv;
  // These pointers lead into argv_strings, so they are taken only after its last push_back, which
  // could move the strings.
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const char* in_path = run.stdin_path.empty() ? "/dev/null" : run.stdin_path.c_str();
    int in_fd = open(in_path, O_RDONLY);
    if (in_fd < 0) _exit(126);
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (master >= 0) close(err_fd);  // the terminal ends when fd 2 does
    // The standard input was opened before this, so a relative stdin_path is resolved in the
    // test's own directory, but a relative binary in the new one.
    if (!run.working_directory.empty() && chdir(run.working_directory.c_str()) != 0) _exit(126);
    execv(path.c_str(), argv.data());
    // Reached only if execv fails. _exit skips the stdio buffers and exit handlers copied from the
    // test process.
    _exit(127);
  }
  // While the parent held this copy, the terminal would still have a writer and drain would never
  // end.
  if (master >= 0) close(err_fd);
  return {pid, out_fd, master >= 0 ? -1 : err_fd, master};
}

program_result finish_program(const running_program& running) {
  std::string terminal_text;
  // Drained before the wait: a terminal buffers little, so a program with much to say would block
  // on it and never exit. Capture files have no such limit and are read afterwards.
  if (running.terminal_fd >= 0) terminal_text = drain(running.terminal_fd);
  int status = 0;
  while (waitpid(running.pid, &status, 0) < 0) {
  }
  program_result result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = slurp(running.out_fd);
  result.err = running.terminal_fd >= 0 ? terminal_text : slurp(running.err_fd);
  return result;
}

std::string make_temp_dir() {
  std::string pattern = temp_root() + "/rm_test_XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

std::string read_text_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

namespace {

// True while the program runs; it is not reaped, so finish_program still
// collects its status.
bool still_running(const running_program& running) {
  // Zeroed because waitid with WNOHANG succeeds even when the child has not ended; si_pid still 0
  // is what tells that case apart.
  siginfo_t info{};
  return waitid(P_PID, id_t(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

void pause_briefly() {
  const timespec millisecond = {0, 1000000};
  nanosleep(&millisecond, nullptr);
}

}  // namespace

int open_fifo_for_writing(const std::string& fifo, const running_program& running) {
  for (;;) {
    // Without a reader this fails with ENXIO instead of waiting.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Non-blocking mode served the open alone; from here a write to a full pipe waits instead of
      // failing with EAGAIN.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO || !still_running(running)) return -1;
    pause_briefly();
  }
}

int open_small_fifo_for_reading(const std::string& fifo) {
  // A non-blocking open for reading succeeds without a writer, which lets the test call this
  // before the program starts. The flag stays on, so the waiting is left to poll in
  // read_first_byte.
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) fcntl(fd, F_SETPIPE_SZ, 4096);
  return fd;
}

bool read_first_byte(int fd, const running_program& running) {
  for (;;) {
    pollfd ready = {fd, POLLIN, 0};
    // The timeout of one millisecond also paces the loop. A hang-up without data is not POLLIN and
    // falls through to the check below.
    if (poll(&ready, 1, 1) == 1 && (ready.revents & POLLIN) != 0) {
      char byte = 0;
      return read(fd, &byte, 1) == 1;
    }
    if (!still_running(running)) return false;
  }
}
