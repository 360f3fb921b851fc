// Fitness values. A short plain decimal is one exact division; other plain
// decimals go straight to std::from_chars, which rounds correctly; everything
// else is first checked against the grammar, its underscores dropped, and
// then converted.
#include "base/parse_float.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>

namespace {

bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c) {
  return is_decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_digit(char c, bool hex) { return hex ? is_hex_digit(c) : is_decimal_digit(c); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// The digits of a number with its underscores dropped, NUL-terminated. It is
// never longer than the text it comes from, which is almost always short.
class digit_buffer {
 public:
  explicit digit_buffer(std::size_t text_size) {
    if (text_size + 1 > sizeof(small_)) {
      large_ = std::make_unique<char[]>(text_size + 1);
      data_ = large_.get();
    }
  }
  void push(char c) { data_[size_++] = c; }
  char* data() { return data_; }
  std::size_t size() const { return size_; }
  const char* c_str() {
    data_[size_] = '\0';
    return data_;
  }

 private:
  char small_[128];
  std::unique_ptr<char[]> large_;
  char* data_ = small_;
  std::size_t size_ = 0;
};

// Copies a run of digits from text[*pos] on into `digits`. An underscore is
// allowed only with a digit after it and a digit (or, for `after_prefix`, the
// 0x prefix) before it. Returns the number of digits, or -1 for a misplaced
// underscore.
long scan_digits(std::string_view text, std::size_t* pos, bool hex, bool after_prefix,
                 digit_buffer* digits) {
  std::size_t i = *pos;
  long count = 0;
  bool digit_before = after_prefix;
  while (i < text.size()) {
    char c = text[i];
    if (is_digit(c, hex)) {
      digits->push(c);
      ++count;
      digit_before = true;
    } else if (c == '_') {
      if (!digit_before || i + 1 == text.size() || !is_digit(text[i + 1], hex)) return -1;
      digit_before = false;
    } else {
      break;
    }
    ++i;
  }
  *pos = i;
  return count;
}

double with_sign(bool negative, double value) { return negative ? -value : value; }

// std::from_chars reports both overflow and underflow as out of range;
// strtod tells them apart. The C locale is fixed here so that the decimal
// point is always '.'.
double strtod_c_locale(const char* text) {
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return strtod_l(text, nullptr, c_locale);
}

NumError parse_word(std::string_view word, bool signed_, bool negative, double* out) {
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    *out = with_sign(negative, std::numeric_limits<double>::infinity());
    return NumError::kNone;
  }
  if (!signed_ && equals_ignoring_case(word, "nan")) {
    *out = std::numeric_limits<double>::quiet_NaN();
    return NumError::kNone;
  }
  *out = 0;
  return NumError::kSyntax;
}

NumError parse_slow(std::string_view text, double* out) {
  *out = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i < text.size() && (lower(text[i]) == 'i' || lower(text[i]) == 'n')) {
    return parse_word(text.substr(i), i != 0, negative, out);
  }

  bool hex = text.size() - i >= 2 && text[i] == '0' && lower(text[i + 1]) == 'x';
  digit_buffer digits(text.size());
  if (hex) {
    digits.push('0');
    digits.push('x');
    i += 2;
  }
  long mantissa_digits = scan_digits(text, &i, hex, hex, &digits);
  if (mantissa_digits < 0) return NumError::kSyntax;
  if (i < text.size() && text[i] == '.') {
    digits.push('.');
    ++i;
    long fraction_digits = scan_digits(text, &i, hex, false, &digits);
    if (fraction_digits < 0) return NumError::kSyntax;
    mantissa_digits += fraction_digits;
  }
  if (mantissa_digits == 0) return NumError::kSyntax;

  char exponent_mark = hex ? 'p' : 'e';
  if (i < text.size() && lower(text[i]) == exponent_mark) {
    digits.push(exponent_mark);
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) digits.push(text[i++]);
    if (scan_digits(text, &i, false, false, &digits) <= 0) return NumError::kSyntax;
  } else if (hex) {
    return NumError::kSyntax;  // a hexadecimal mantissa needs its binary exponent
  }
  if (i != text.size()) return NumError::kSyntax;

  const char* first = digits.data() + (hex ? 2 : 0);
  const char* last = digits.data() + digits.size();
  double value = 0;
  auto [stop, error] = std::from_chars(first, last, value,
                                       hex ? std::chars_format::hex : std::chars_format::general);
  if (error == std::errc() && stop == last) {
    *out = with_sign(negative, value);
    return NumError::kNone;
  }
  if (error != std::errc::result_out_of_range) return NumError::kSyntax;
  value = strtod_c_locale(digits.c_str());
  *out = with_sign(negative, value);
  return std::isinf(value) ? NumError::kRange : NumError::kNone;
}

}  // namespace

NumError parse_double(std::string_view text, double* out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const char* digits = first;
  if (digits != last && (*digits == '+' || *digits == '-')) ++digits;
  if (digits != last && (is_decimal_digit(*digits) || *digits == '.')) {
    double value = 0;
    if (read_short_decimal(digits, last, &value) == last) {
      *out = with_sign(*first == '-', value);
      return NumError::kNone;
    }
    auto [stop, error] = std::from_chars(digits, last, value);
    if (error == std::errc() && stop == last) {
      *out = with_sign(*first == '-', value);
      return NumError::kNone;
    }
  }
  return parse_slow(text, out);
}
