// One option value in the options' integer grammar, and the text of its
// refusal: the part of the option parser that a library door needs without
// the parser's exits (the R package takes a seed as random_move_density's
// -seed takes it, and refuses it with the same words).
#ifndef RANDOM_MOVE_BASE_OPTION_VALUE_H_
#define RANDOM_MOVE_BASE_OPTION_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/num_error.h"

// "invalid value %q for flag -NAME: parse error" (or ": value out of
// range"), %q being the value quoted.
std::string invalid_value_text(std::string_view name, std::string_view value, NumError error);

// Parses `value` for the option NAME into *out: empty, or the refusal text.
std::string parse_int_option(std::string_view name, std::string_view value, int64_t* out);
std::string parse_uint_option(std::string_view name, std::string_view value, uint64_t* out);

#endif  // RANDOM_MOVE_BASE_OPTION_VALUE_H_
