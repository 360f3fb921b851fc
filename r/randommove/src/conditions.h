// How the package's C++ hands a failure to R: a Status error becomes an R
// error whose message is exactly the Status's text, the programs' own, and
// whose class says its kind, so that R code can catch one kind alone:
// rm_bad_input, rm_io or rm_memory (then "C++Error", "error", "condition");
// an interrupted status ends the call as R's own interrupt.
#ifndef RANDOMMOVE_CONDITIONS_H_
#define RANDOMMOVE_CONDITIONS_H_

#include <Rcpp.h>

#include <string>

#include "base/status.h"

// Rcpp makes of a thrown Rcpp::exception an R error whose first class is
// the exception's C++ class name: each class here is named as the R class
// it makes. Without the call, as R's stop(call. = FALSE).
class rm_bad_input : public Rcpp::exception {
 public:
  explicit rm_bad_input(const std::string& message) : Rcpp::exception(message.c_str(), false) {}
};
class rm_io : public Rcpp::exception {
 public:
  explicit rm_io(const std::string& message) : Rcpp::exception(message.c_str(), false) {}
};
class rm_memory : public Rcpp::exception {
 public:
  explicit rm_memory(const std::string& message) : Rcpp::exception(message.c_str(), false) {}
};

// Throws for R the condition of `failure`'s kind.
[[noreturn]] inline void stop_with(const Status& failure) {
  switch (failure.kind()) {
    case status_kind::kIo: throw rm_io(failure.message());
    case status_kind::kOutOfMemory: throw rm_memory(failure.message());
    case status_kind::kInterrupted: throw Rcpp::internal::InterruptedException();
    case status_kind::kOk:
    case status_kind::kBadInput: break;
  }
  throw rm_bad_input(failure.message());
}

// A refusal of the package's own: bad input.
[[noreturn]] inline void stop_with(const std::string& message) {
  stop_with(Status::error(message));
}

inline void stop_on(const Status& status) {
  if (!status.is_ok()) stop_with(status);
}

#endif  // RANDOMMOVE_CONDITIONS_H_
