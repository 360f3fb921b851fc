// Command-line options: one or two dashes, the value after '=' or as the next
// argument, integer values in the prefixed grammar, the later value winning.
// Shared by every program of the project so that they read options alike.
//
// Threads: usage_text, was_given and unread_arguments_note only read their
// arguments, and parse_flags writes nothing but the options' targets; they
// may run on any thread while no other uses the same targets.
// parse_command_line (and parse_flags_or_exit) also records argv[0] in one
// process-wide name, hidden in flags.cpp, that usage_error reads for its
// heading: call those three from the main thread, as the drivers do before
// any worker runs.
#ifndef RANDOM_MOVE_BASE_FLAGS_H_
#define RANDOM_MOVE_BASE_FLAGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct flag_def {
  std::string name;
  std::string usage;
  int64_t* int_value = nullptr;         // set for an integer option
  std::string* string_value = nullptr;  // set for a path or other text option
  uint64_t* uint_value = nullptr;       // set for an unsigned option (0 to 2^64 - 1)
  bool* bool_value = nullptr;           // set for a boolean option
  int64_t int_default = 0;              // shown in the usage when not 0
  std::string string_default;           // shown in the usage when not empty
};

struct flag_set {
  std::string program_name;    // as invoked (argv[0]), for the usage heading
  std::vector<flag_def> defs;  // in registration order
};

void add_int_flag(flag_set* set, int64_t* target, std::string name, int64_t default_value,
                  std::string usage);
void add_string_flag(flag_set* set, std::string* target, std::string name,
                     std::string default_value, std::string usage);
// An option of 0 to 2^64 - 1 in the same grammar, shown as "uint"; its
// default is 0.
void add_uint_flag(flag_set* set, uint64_t* target, std::string name, std::string usage);
// A boolean option, false by default: "-NAME" alone sets it, and
// "-NAME=VALUE" sets VALUE, one of 1, 0, t, f, T, F, true, false, TRUE,
// FALSE, True, False (anything else: "invalid boolean value %q for -NAME:
// parse error"). It never takes the next argument as its value, so that
// "-exact -out v.npy" reads as two options. Shown in the usage with no type
// word ("  -exact").
void add_bool_flag(flag_set* set, bool* target, std::string name, std::string usage);

struct parse_outcome {
  enum Kind { kOk, kHelp, kError } kind = kOk;
  std::string message;                 // for kError: the one-line message
  std::vector<std::string> remaining;  // arguments after the options
  std::vector<std::string> given;      // names of the options set, in order
  bool ended_by_dashdash = false;      // a "--" ended the options (not in remaining)
};

// Parses `args` (the arguments after the program name), setting the targets
// as it goes. Parsing ends before "-" or an argument without a leading dash,
// and after "--".
parse_outcome parse_flags(const flag_set& set, const std::vector<std::string>& args);

// "Usage of NAME:\n", NAME being set.program_name, then two lines per option
// in alphabetical order: "  -NAME TYPE\n" and "    \tUSAGE\n", TYPE being
// "int", "uint" or "string" ("  -NAME\n" for a boolean).
std::string usage_text(const flag_set& set);

// Parses argv; on help writes the usage to standard error and exits 0, on an
// error writes the message line and the usage and exits 2. Returns the
// outcome (kOk). The usage heading, here and in usage_error, names argv[0]
// as invoked; set.program_name only stands in when argv has no name.
parse_outcome parse_command_line(const flag_set& set, int argc, char** argv);

// The same, returning only the remaining arguments.
std::vector<std::string> parse_flags_or_exit(const flag_set& set, int argc, char** argv);

// Whether the option `name` was set on the command line.
bool was_given(const parse_outcome& outcome, std::string_view name);

// For a person at a terminal, when arguments were left unread: which
// argument ended the options and what was not read, e.g.
//   note: "m.txt" is not an option, so the options ended there; not read: m.txt -matrix m.txt
// Empty when every argument was read.
std::string unread_arguments_note(const parse_outcome& outcome);

// For a value refused after parsing: the message line, the usage, exit 2.
[[noreturn]] void usage_error(const flag_set& set, const std::string& message);

#endif  // RANDOM_MOVE_BASE_FLAGS_H_
