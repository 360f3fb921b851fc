// The two integer grammars. Both scan the digits once, left to right, into
// an unsigned 64-bit magnitude: a character that is not a digit of the base
// is a syntax error where it stands, a magnitude that no longer fits is a
// range error at once, and the signed bounds are applied at the end.
#include "base/parse_int.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace {

constexpr uint64_t kMaxMagnitude = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;  // of INT64_MIN

NumError range_error(bool negative, int64_t* out) {
  *out = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return NumError::kRange;
}

NumError syntax_error(int64_t* out) {
  *out = 0;
  return NumError::kSyntax;
}

NumError to_signed(uint64_t magnitude, bool negative, int64_t* out) {
  if (negative ? magnitude > kMinMagnitude : magnitude >= kMinMagnitude) {
    return range_error(negative, out);
  }
  // Modular negation is exact here, INT64_MIN included.
  *out = static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
  return NumError::kNone;
}

char lower(char c) { return static_cast<char>(c | 0x20); }

// The value of `c` as a digit of any base up to 36, or 36 if it is none.
unsigned digit_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  const char l = lower(c);
  if (l >= 'a' && l <= 'z') return static_cast<unsigned>(l - 'a') + 10;
  return 36;
}

bool has_base_letter_prefix(std::string_view body) {
  if (body.size() < 3 || body[0] != '0') return false;
  const char l = lower(body[1]);
  return l == 'b' || l == 'o' || l == 'x';
}

// `body` has only digits and underscores after its prefix; each underscore
// must follow a digit or the base prefix and come before a digit.
bool underscores_well_placed(std::string_view body) {
  bool after_digit = false;
  std::size_t i = 0;
  if (has_base_letter_prefix(body)) {
    i = 2;
    after_digit = true;
  }
  for (; i < body.size(); ++i) {
    if (body[i] == '_') {
      if (!after_digit) return false;
      after_digit = false;
    } else {
      after_digit = true;
    }
  }
  return after_digit;
}

}  // namespace

namespace {

// The option grammar's sign and magnitude; kRange when the magnitude does
// not fit 64 bits (reported only once the whole text is known to be a
// number).
NumError scan_prefixed(std::string_view text, bool* negative, uint64_t* magnitude) {
  std::string_view body = text;
  *negative = false;
  *magnitude = 0;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    *negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.empty()) return NumError::kSyntax;

  unsigned base = 10;
  std::string_view digits = body;
  if (body[0] == '0') {
    if (has_base_letter_prefix(body)) {
      const char l = lower(body[1]);
      base = l == 'b' ? 2 : l == 'o' ? 8 : 16;
      digits.remove_prefix(2);
    } else {
      base = 8;  // the 0 itself is the prefix, and a lone 0 is zero
      digits.remove_prefix(1);
    }
  }

  uint64_t value = 0;
  bool saw_underscore = false;
  bool overflow = false;
  for (const char c : digits) {
    if (c == '_') {
      saw_underscore = true;
      continue;
    }
    const unsigned d = digit_value(c);
    if (d >= base) return NumError::kSyntax;
    if (overflow || value > (kMaxMagnitude - d) / base) {
      overflow = true;
      continue;
    }
    value = value * base + d;
  }
  if (saw_underscore && !underscores_well_placed(body)) return NumError::kSyntax;
  if (overflow) return NumError::kRange;
  *magnitude = value;
  return NumError::kNone;
}

}  // namespace

NumError parse_int64_prefixed(std::string_view text, int64_t* out) {
  bool negative = false;
  uint64_t magnitude = 0;
  const NumError error = scan_prefixed(text, &negative, &magnitude);
  if (error == NumError::kSyntax) return syntax_error(out);
  if (error == NumError::kRange) return range_error(negative, out);
  return to_signed(magnitude, negative, out);
}

NumError parse_uint64_prefixed(std::string_view text, uint64_t* out) {
  bool negative = false;
  uint64_t magnitude = 0;
  const NumError error = scan_prefixed(text, &negative, &magnitude);
  if (error == NumError::kSyntax) {
    *out = 0;
    return error;
  }
  if (error == NumError::kRange || (negative && magnitude != 0)) {
    *out = negative ? 0 : kMaxMagnitude;
    return NumError::kRange;
  }
  *out = magnitude;
  return NumError::kNone;
}

NumError parse_int64_decimal(std::string_view text, int64_t* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return syntax_error(out);

  // Nineteen decimal digits always fit the magnitude; only later ones need
  // the overflow test.
  uint64_t magnitude = 0;
  const char* const unchecked_end = end - p > 19 ? p + 19 : end;
  for (; p != unchecked_end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (d > 9) return syntax_error(out);
    magnitude = magnitude * 10 + d;
  }
  bool overflow = false;
  for (; p != end; ++p) {
    const unsigned d = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (d > 9) return syntax_error(out);
    if (overflow || magnitude > (kMaxMagnitude - d) / 10) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + d;
  }
  if (overflow) return range_error(negative, out);
  return to_signed(magnitude, negative, out);
}
