// A failure travels as a value: a Status is either ok or an error carrying
// the text that the user will read. Libraries only return it; each door
// decides what an error does: a program's main (random_move.cpp, plot/,
// gis/) turns it into the fatal stop, a language binding into an error of
// its language.
#ifndef RANDOM_MOVE_BASE_STATUS_H_
#define RANDOM_MOVE_BASE_STATUS_H_

#include <string>
#include <utility>

class Status {
 public:
  static Status ok() { return Status(); }
  static Status error(std::string message) { return Status(std::move(message)); }

  bool is_ok() const { return !failed_; }
  const std::string& message() const { return message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : failed_(true), message_(std::move(message)) {}

  bool failed_ = false;
  std::string message_;
};

#endif  // RANDOM_MOVE_BASE_STATUS_H_
