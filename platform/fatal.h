// The two early ends of a run after the options are parsed: the fatal stop
// (a timestamped line, exit status 1) and the abort (a "panic: " report,
// exit status 2, for the whole process at once). They are the one way a
// run ends early: libraries return a Status (base/status.h) and never end
// the process themselves.
#ifndef RANDOM_MOVE_PLATFORM_FATAL_H_
#define RANDOM_MOVE_PLATFORM_FATAL_H_

#include <ctime>
#include <string>
#include <string_view>

// "YYYY/MM/DD HH:MM:SS text\n" for the given local time.
std::string fatal_line(const std::tm& local_time, std::string_view text);

// Writes fatal_line for the current local time to standard error, exits 1.
[[noreturn]] void fatal_stop(std::string_view text);

// The same, with `note` (whole lines of help, for a person at a terminal;
// the caller decides) written right after the line, in the same write.
[[noreturn]] void fatal_stop(std::string_view text, std::string_view note);

// The fatal stop of a process of a run whose failure another process has
// reported: the same end (the stop hook with status 1, then exit 1) without
// a report of its own.
[[noreturn]] void follow_fatal_stop();

// Writes "panic: text\n" to standard error and ends the process at once with
// status 2, whatever other threads are doing. Safe to call from any thread.
[[noreturn]] void abort_run(std::string_view text);

// A run spread over several processes ends them all through this hook. It
// is called once the report is written, with the status the process is about
// to end with (1 for the fatal stop, 2 for the abort); after a fatal stop the
// process exits when it returns, after an abort it must end the run itself.
using stop_hook = void (*)(int status);
void set_stop_hook(stop_hook hook);

#endif  // RANDOM_MOVE_PLATFORM_FATAL_H_
