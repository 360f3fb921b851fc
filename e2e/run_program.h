// Runs a built program as a user would: arguments, a working directory, and
// optionally standard input from a file; captures both output streams and
// the exit status.
#ifndef RANDOM_MOVE_E2E_RUN_PROGRAM_H_
#define RANDOM_MOVE_E2E_RUN_PROGRAM_H_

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
  std::vector<std::string> args;   // after argv[0]
  std::string argv0;               // defaults to `binary`
  std::string working_directory;   // defaults to the current one
  std::string stdin_path;          // defaults to /dev/null
  std::string shell_prefix;        // e.g. "ulimit -f 10;": runs through /bin/sh
  // Standard error is a pseudo-terminal (raw, 80 columns), as for a person
  // at a console; `err` is what the program wrote to it.
  bool stderr_terminal = false;
};

program_result run_program(const program_run& run);

// A fresh directory under the test's temporary directory, removed by the
// caller's fixture if it wishes.
std::string make_temp_dir();
void write_text_file(const std::string& path, const std::string& text);
std::string read_text_file(const std::string& path);

#endif  // RANDOM_MOVE_E2E_RUN_PROGRAM_H_
