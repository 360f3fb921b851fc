// The grammar of fitness values: decimal and hexadecimal mantissas, binary
// exponents, digit-separating underscores, inf, infinity and nan, each read
// as the nearest double.
#ifndef RANDOM_MOVE_PLATFORM_PARSE_FLOAT_H_
#define RANDOM_MOVE_PLATFORM_PARSE_FLOAT_H_

#include <string_view>

#include "platform/num_error.h"

// The whole of `text` must be the number. A value too large for a double is
// kRange; one too small reads as (signed) zero or the nearest subnormal.
NumError parse_double(std::string_view text, double* out);

#endif  // RANDOM_MOVE_PLATFORM_PARSE_FLOAT_H_
