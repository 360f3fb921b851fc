// The grammar of fitness values: decimal and hexadecimal mantissas, binary
// exponents, digit-separating underscores, inf, infinity and nan, each read
// as the nearest double.
#ifndef RANDOM_MOVE_BASE_PARSE_FLOAT_H_
#define RANDOM_MOVE_BASE_PARSE_FLOAT_H_

#include <cstdint>
#include <string_view>

#include "base/num_error.h"

// The whole of `text` must be the number. A value too large for a double is
// kRange (*out is then the infinity of its sign); one too small reads as the
// nearest subnormal or a zero of its sign. On kSyntax *out is 0.
NumError parse_double(std::string_view text, double* out);

// The quick case of the grammar, inline for the matrix reader: unsigned
// digits with at most one point, 19 digits at most, whose digits as an
// integer w are at most 2^53. Then w and the power of ten are exact doubles
// and their one IEEE division is the correctly rounded value. Reads at
// `first` and returns where the number stops, or nullptr when the text there
// is not of this form (the caller then uses the full grammar); nothing past
// the returned stop is looked at.
inline const char* read_short_decimal(const char* first, const char* last, double* out) {
  static constexpr double kPowersOfTen[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                              1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                              1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  uint64_t digits = 0;
  const char* at = first;
  while (at != last && static_cast<unsigned char>(*at - '0') < 10) {
    digits = digits * 10 + static_cast<unsigned char>(*at - '0');
    ++at;
  }
  auto count = at - first;
  long fraction = 0;
  if (at != last && *at == '.') {
    const char* fraction_first = ++at;
    while (at != last && static_cast<unsigned char>(*at - '0') < 10) {
      digits = digits * 10 + static_cast<unsigned char>(*at - '0');
      ++at;
    }
    fraction = at - fraction_first;
    count += fraction;
  }
  // Past 19 digits the integer may have wrapped; the count catches that.
  if (count == 0 || count > 19 || digits > (uint64_t{1} << 53)) return nullptr;
  *out = static_cast<double>(digits) / kPowersOfTen[fraction];
  return at;
}

#endif  // RANDOM_MOVE_BASE_PARSE_FLOAT_H_
