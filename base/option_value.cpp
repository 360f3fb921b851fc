// Option values and their refusals.
#include "base/option_value.h"

#include "base/parse_int.h"
#include "base/quote.h"

std::string invalid_value_text(std::string_view name, std::string_view value, NumError error) {
  std::string message = "invalid value ";
  append_quoted(&message, value);
  message.append(" for flag -");
  message.append(name);
  // Any error other than kRange is worded as a parse error: "12x" for a seed is one.
  message.append(error == NumError::kRange ? ": value out of range" : ": parse error");
  return message;
}

// The number goes into a local first, so a refused value leaves *out as it was.
std::string parse_int_option(std::string_view name, std::string_view value, int64_t* out) {
  int64_t parsed = 0;
  const NumError error = parse_int64_prefixed(value, &parsed);
  if (error != NumError::kNone) return invalid_value_text(name, value, error);
  *out = parsed;
  return {};
}

// Follows the same steps for unsigned values, so *out is again written only on success.
std::string parse_uint_option(std::string_view name, std::string_view value, uint64_t* out) {
  uint64_t parsed = 0;
  const NumError error = parse_uint64_prefixed(value, &parsed);
  if (error != NumError::kNone) return invalid_value_text(name, value, error);
  *out = parsed;
  return {};
}
