// How the package's C++ hands a failure to R: a Status error becomes an R
// error whose message is exactly the Status's text, the programs' own.
#ifndef RANDOMMOVE_CONDITIONS_H_
#define RANDOMMOVE_CONDITIONS_H_

#include <Rcpp.h>

#include <string>

#include "base/status.h"

// Throws for R: Rcpp turns the exception into an R error, without the call.
[[noreturn]] inline void stop_with(const std::string& message) {
  throw Rcpp::exception(message.c_str(), false);
}

inline void stop_on(const Status& status) {
  if (!status.is_ok()) stop_with(status.message());
}

#endif  // RANDOMMOVE_CONDITIONS_H_
