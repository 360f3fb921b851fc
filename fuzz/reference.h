// Second, deliberately simple implementations of the input grammars, for
// the fuzz targets to hold the real parsers against: each checks the whole
// syntax first, character by character, and only then converts with the C
// library (strtoll, strtod) or std::from_chars. None of them shares code
// with the parsers under test.
#ifndef RANDOM_MOVE_FUZZ_REFERENCE_H_
#define RANDOM_MOVE_FUZZ_REFERENCE_H_

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/num_error.h"

namespace reference {

// Ends the run as a crash, which libFuzzer records together with the input.
[[noreturn]] inline void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "MISMATCH: %s\ninput (%zu bytes):", what, input.size());
  for (unsigned char c : input) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

inline bool is_digit_of(char c, int base) {
  int value;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else {
    return false;
  }
  return value < base;
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline const char* name(NumError e) {
  return e == NumError::kNone ? "none" : e == NumError::kSyntax ? "syntax" : "range";
}

// Removes the underscores of `digits` (the text after any base prefix) if
// each stands between two digits of `base`, or first when `after_prefix`.
// Returns false for a misplaced one or a character that is not a digit.
inline bool clean_digits(std::string_view digits, int base, bool after_prefix, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '_') {
      const bool before_ok = i == 0 ? after_prefix : is_digit_of(digits[i - 1], base);
      const bool after_ok = i + 1 < digits.size() && is_digit_of(digits[i + 1], base);
      if (!before_ok || !after_ok) return false;
      continue;
    }
    if (!is_digit_of(c, base)) return false;
    out->push_back(c);
  }
  return !out->empty();
}

inline NumError range_bound(bool negative, int64_t* out) {
  *out = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  return NumError::kRange;
}

// The option grammar: sign, then 0x/0o/0b and digits, 0 and octal digits,
// or decimal digits not beginning with 0; underscores between digits or
// right after a letter prefix. The value must fit in int64.
inline NumError int_prefixed(std::string_view text, int64_t* out) {
  *out = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return NumError::kSyntax;
  int base = 10;
  bool letter_prefix = false;
  std::string_view digits = text;
  if (text[0] == '0' && text.size() >= 2 &&
      (lower(text[1]) == 'x' || lower(text[1]) == 'o' || lower(text[1]) == 'b')) {
    base = lower(text[1]) == 'x' ? 16 : lower(text[1]) == 'o' ? 8 : 2;
    letter_prefix = true;
    digits.remove_prefix(2);
  } else if (text[0] == '0') {
    base = 8;  // the leading 0 stays, as an octal digit of its own
  }
  std::string clean;
  if (!clean_digits(digits, base, letter_prefix, &clean)) return NumError::kSyntax;
  const std::string signed_text = (negative ? "-" : "") + clean;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(signed_text.c_str(), &end, base);
  if (end != signed_text.c_str() + signed_text.size()) fail("strtoll stopped early", text);
  if (errno == ERANGE) return range_bound(negative, out);
  *out = value;
  return NumError::kNone;
}

// The coordinate grammar: an optional + or -, then one or more decimal
// digits and nothing else.
inline NumError int_decimal(std::string_view text, int64_t* out) {
  *out = 0;
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return NumError::kSyntax;
  for (char c : digits) {
    if (c < '0' || c > '9') return NumError::kSyntax;
  }
  // from_chars takes a minus but not a plus.
  std::string_view number = text[0] == '+' ? digits : text;
  int64_t value = 0;
  auto [stop, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) return range_bound(negative, out);
  if (error != std::errc() || stop != number.data() + number.size()) {
    fail("from_chars refused plain digits", text);
  }
  *out = value;
  return NumError::kNone;
}

inline bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Scans `text` from *pos: digits of `base` (10 or 16) and underscores that
// stand between two of them (or first, when `after_prefix`), appending the
// digits to `out`. Returns the number of digits, or -1 for a bad underscore.
inline long scan_run(std::string_view text, std::size_t* pos, int base, bool after_prefix,
                     std::string* out) {
  long digits = 0;
  std::size_t i = *pos;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit_of(c, base)) {
      out->push_back(c);
      ++digits;
    } else if (c == '_') {
      const bool before_ok = i == *pos ? after_prefix : is_digit_of(text[i - 1], base);
      const bool after_ok = i + 1 < text.size() && is_digit_of(text[i + 1], base);
      if (!before_ok || !after_ok) return -1;
    } else {
      break;
    }
  }
  *pos = i;
  return digits;
}

// The fitness grammar. On acceptance, *clean is the same number without its
// underscores, in a form strtod reads whole.
inline bool float_grammar(std::string_view text, std::string* clean) {
  clean->clear();
  std::size_t i = 0;
  bool has_sign = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    clean->push_back(text[0]);
    has_sign = true;
    ++i;
  }
  const std::string_view rest = text.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") ||
      (!has_sign && equals_ignoring_case(rest, "nan"))) {
    clean->append(rest);
    return true;
  }
  const bool hex = rest.size() >= 2 && rest[0] == '0' && lower(rest[1]) == 'x';
  const int base = hex ? 16 : 10;
  if (hex) {
    clean->append("0x");
    i += 2;
  }
  long mantissa = scan_run(text, &i, base, hex, clean);
  if (mantissa < 0) return false;
  if (i < text.size() && text[i] == '.') {
    clean->push_back('.');
    ++i;
    // An underscore right after the point has no digit before it.
    const long fraction = scan_run(text, &i, base, false, clean);
    if (fraction < 0) return false;
    mantissa += fraction;
  }
  if (mantissa == 0) return false;
  const char mark = hex ? 'p' : 'e';
  if (i < text.size() && lower(text[i]) == mark) {
    clean->push_back(mark);
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) clean->push_back(text[i++]);
    if (scan_run(text, &i, 10, false, clean) <= 0) return false;
  } else if (hex) {
    return false;
  }
  return i == text.size();
}

// Lines as both input files have them: LF ends a line, one CR before it
// (or ending a last line without LF) goes with it, and a final line end
// makes no empty line after it.
inline std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
  }
  return lines;
}

// Fields separated by single spaces: n spaces make n + 1 fields.
inline std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t end = line.find(' ');
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) return fields;
    line.remove_prefix(end + 1);
  }
}

}  // namespace reference

#endif  // RANDOM_MOVE_FUZZ_REFERENCE_H_
