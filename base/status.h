// A failure travels as a value: a Status is either ok or an error carrying
// the text that the user will read and its kind, so that a door can tell
// failures apart without reading their words. Libraries return it; each
// door decides what an error does: a program's main (random_move.cpp,
// density/, plot/, gis/) turns it into the fatal stop, a language binding
// into an error of its language (python/errors.h, the R package's
// conditions.h). Three pieces end the process themselves: the option
// parser for -h and a bad option, before anything runs (base/flags.h); a
// walking point's failure, the abort from its worker thread while the
// others walk (movement/walk.h); and the ranks of an MPI job that another's
// failure leaves waiting in a collective, which no Status would reach and
// which end through platform/fatal.h's fatal stop and abort and their stop
// hook (mpi/input_sharing.h).
#ifndef RANDOM_MOVE_BASE_STATUS_H_
#define RANDOM_MOVE_BASE_STATUS_H_

#include <string>
#include <utility>

// What went wrong, as a door needs to know it.
enum class status_kind {
  kOk,
  // The input is wrong: a file's text, an option's value, a study the engine
  // refuses. Nothing but other input can help.
  kBadInput,
  // The system refused an operation on a file or a device (open, read,
  // write, getrandom ...); errno_value() says why, when the system said.
  kIo,
  // A stop asked for from outside (Ctrl-C, seen by a stop hook).
  kInterrupted,
  // Memory could not be had, or the input needs more than can be had.
  kOutOfMemory,
};

// A value type; thread-compatible (distinct instances on distinct threads).
class [[nodiscard]] Status {
 public:
  static Status ok() { return Status(); }
  // A fault of the input (kBadInput), the kind of most failures.
  static Status error(std::string message) {
    return Status(status_kind::kBadInput, std::move(message), 0);
  }
  // A failed system call; errno_value 0 when the system gave no errno (a
  // library's own reason is then in the text).
  static Status io_error(std::string message, int errno_value) {
    return Status(status_kind::kIo, std::move(message), errno_value);
  }
  static Status interrupted(std::string message) {
    return Status(status_kind::kInterrupted, std::move(message), 0);
  }
  static Status out_of_memory(std::string message) {
    return Status(status_kind::kOutOfMemory, std::move(message), 0);
  }

  bool is_ok() const { return kind_ == status_kind::kOk; }
  status_kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // For kIo: the errno of the failed call, or 0; 0 for every other kind.
  int errno_value() const { return errno_value_; }

 private:
  Status() = default;
  Status(status_kind kind, std::string message, int errno_value)
      : kind_(kind), message_(std::move(message)), errno_value_(errno_value) {}

  status_kind kind_ = status_kind::kOk;
  std::string message_;
  int errno_value_ = 0;
};

#endif  // RANDOM_MOVE_BASE_STATUS_H_
