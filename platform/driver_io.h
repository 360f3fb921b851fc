// What the programs' drivers share of talking to the user: progress
// messages on standard output, notes on a likely mistake for a person at a
// terminal, and opening an input file or making the fatal stop. Only
// drivers call these; libraries return Status values.
#ifndef RANDOM_MOVE_PLATFORM_DRIVER_IO_H_
#define RANDOM_MOVE_PLATFORM_DRIVER_IO_H_

#include <string>

#include "base/flags.h"

// Whether standard error is a terminal.
bool on_terminal();

// Writes a progress message at once, unbuffered, so that a user watching a
// long run sees each phase begin.
void say(const std::string& text);

// Writes a note to standard error when that is a terminal: scripts see the
// same standard error as ever.
void note(const std::string& text);

// Opens the input file `path`, named by -option, read-only; when it cannot,
// makes the fatal stop with "open PATH: reason", and for an empty path a
// note on a terminal saying whether -option was given an empty value or not
// given at all.
int open_input_or_stop(const std::string& path, const char* option, const parse_outcome& parsed);

#endif  // RANDOM_MOVE_PLATFORM_DRIVER_IO_H_
