// The two integer grammars: the one of option values (base prefixes and
// digit-separating underscores) and the plain decimal one of coordinates.
#ifndef RANDOM_MOVE_BASE_PARSE_INT_H_
#define RANDOM_MOVE_BASE_PARSE_INT_H_

#include <cstdint>
#include <string_view>

#include "base/num_error.h"

// Option grammar: an optional sign, then decimal digits not beginning with 0,
// 0x/0X hex, 0o/0O octal, 0 followed by octal digits, or 0b/0B binary. A
// single underscore may stand between two digits or right after a base
// prefix. On kRange, *out holds the nearest bound; on kSyntax it is 0.
NumError parse_int64_prefixed(std::string_view text, int64_t* out);

// The same grammar for 0 to 2^64 - 1: a negative value other than -0 is out
// of range (*out 0), as is one past 2^64 - 1 (*out the maximum).
NumError parse_uint64_prefixed(std::string_view text, uint64_t* out);

// Coordinate grammar: an optional + or -, then one or more decimal digits,
// nothing else. Leading zeros are plain decimal.
NumError parse_int64_decimal(std::string_view text, int64_t* out);

#endif  // RANDOM_MOVE_BASE_PARSE_INT_H_
