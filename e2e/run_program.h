// Runs a built program as a user would: arguments, a working directory, and
// optionally standard input from a file; captures both output streams and
// the exit status.
#ifndef RANDOM_MOVE_E2E_RUN_PROGRAM_H_
#define RANDOM_MOVE_E2E_RUN_PROGRAM_H_

#include <set>
#include <string>
#include <vector>

struct program_result {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

struct program_run {
  std::string binary;
  std::vector<std::string> args;  // after argv[0]
  std::string argv0;              // defaults to `binary`
  std::string working_directory;  // defaults to the current one
  std::string stdin_path;         // defaults to /dev/null
  std::string shell_prefix;       // e.g. "ulimit -f 10;": runs through /bin/sh
  // Standard error is a pseudo-terminal (raw, 80 columns), as for a person
  // at a console; `err` is what the program wrote to it.
  bool stderr_terminal = false;
};

program_result run_program(const program_run& run);

// The same in two halves, for a test that acts on the program while it
// runs (sends it a signal, feeds a pipe): start_program returns at once,
// finish_program waits for the end.
struct running_program {
  int pid = -1;
  int out_fd = -1;
  int err_fd = -1;       // -1 with stderr_terminal
  int terminal_fd = -1;  // the terminal's master side, with stderr_terminal
};
running_program start_program(const program_run& run);
program_result finish_program(const running_program& running);

// Holding a program mid-run on a FIFO. Each waits for the program's step
// (however long it takes) and returns -1 or false if the program ends
// first.
// Opens `fifo` for writing once the program has opened it for reading.
int open_fifo_for_writing(const std::string& fifo, const running_program& running);
// Opens `fifo` for reading before the program starts, with a pipe of one
// page, so that a program writing more than that is held mid-write.
int open_small_fifo_for_reading(const std::string& fifo);
// Reads one byte from such a FIFO once the program has written there.
bool read_first_byte(int fd, const running_program& running);

// A fresh directory under the test's temporary directory, removed by the
// caller's fixture if it wishes.
std::string make_temp_dir();
void write_text_file(const std::string& path, const std::string& text);
std::string read_text_file(const std::string& path);
// The names in a folder, . and .. aside: what a run left there.
std::set<std::string> names_in(const std::string& dir);

#endif  // RANDOM_MOVE_E2E_RUN_PROGRAM_H_
