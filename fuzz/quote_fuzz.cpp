// Quoting against its promise: the output is a double-quoted text of
// printable characters only (ASCII 0x20..0x7e and valid UTF-8 of letters,
// marks, numbers, punctuation and symbols), equal to what a second quoter
// written here from utf8proc's decoder makes of the input, and a small
// decoder turns it back into the input byte for byte.
#include <utf8proc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/quote.h"
#include "fuzz/reference.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Relies on utf8proc numbering its categories in one run from LU to SO, with unassigned characters
// below it and separators, controls, format, surrogate and private-use characters above. The ASCII
// space is a separator and gives false, so callers must settle ASCII before they ask.
bool prints(utf8proc_int32_t code_point) {
  const utf8proc_category_t category = utf8proc_category(code_point);
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

// Writes exactly `digits` digits, highest first and padded with zeros: 0x1b with two digits takes
// shifts 4 and 0 and gives "1b". Bits above 4 * digits would be dropped, so the value has to fit.
void append_hex(std::string* out, const char* prefix, uint32_t value, int digits) {
  out->append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    out->push_back(kHex[(value >> shift) & 15]);
}

// The quoting rules, one character at a time: strict UTF-8 decoding by
// utf8proc, one byte given up for anything it refuses.
std::string second_quote(std::string_view text) {
  std::string out = "\"";
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // These two are printable ASCII as well, so they must be caught before the branch that copies
    // such bytes unchanged.
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c >= 7 && c <= 13) {
      out.push_back('\\');
      // Byte 10 picks index 3, 'n'. This range has to come before the test for c < 0x20, which
      // would turn the same bytes into \x escapes.
      out.push_back("abtnvfr"[c - 7]);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      append_hex(&out, "\\x", c, 2);
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      utf8proc_int32_t code_point = 0;
      const utf8proc_ssize_t length =
          utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &code_point);
      // A refused sequence costs one byte, and decoding starts again at the next: e2 82 41 becomes
      // \xe2\x82A. Since only the remaining length was passed in, a sequence cut off by the end of
      // the text lands here too.
      if (length <= 0) {
        append_hex(&out, "\\x", c, 2);
        ++i;
        continue;
      }
      const auto n = static_cast<std::size_t>(length);
      if (prints(code_point)) {
        out.append(text.substr(i, n));
      } else if (code_point < 0x10000) {
        append_hex(&out, "\\u", static_cast<uint32_t>(code_point), 4);
      } else {
        append_hex(&out, "\\U", static_cast<uint32_t>(code_point), 8);
      }
      i += n;
    }
  }
  out.push_back('"');
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is never written
}

// The length is tested before any digit is read, so a cut-off escape fails without reading past
// `s`. On false, *value may hold a partial number and must not be used. Eight digits just fill the
// uint32_t.
bool read_hex(std::string_view s, std::size_t at, int digits, uint32_t* value) {
  if (at + static_cast<std::size_t>(digits) > s.size()) return false;
  *value = 0;
  for (int k = 0; k < digits; ++k) {
    const int d = hex_value(s[at + static_cast<std::size_t>(k)]);
    if (d < 0) return false;
    *value = *value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Four bytes hold the longest UTF-8 form. The caller has already ruled out surrogates and values
// above 0x10ffff.
void append_utf8(std::string* out, uint32_t code_point) {
  utf8proc_uint8_t buffer[4];
  const utf8proc_ssize_t n =
      utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), buffer);
  out->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// Decodes a quoted text; checks that it holds only printable characters
// and that no escape stands for a character that would have printed.
std::string decode(std::string_view quoted, std::string_view input) {
  // The size test keeps a single quote character from serving as both ends, and keeps size() - 2
  // below from wrapping. As fail never returns, the code after each check can rely on it.
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
    reference::fail("output is not in double quotes", input);
  }
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(body.data());
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    const auto c = static_cast<unsigned char>(body[i]);
    // An escaped quote is consumed together with its backslash further down, so one met here
    // stands bare.
    if (c == '"') reference::fail("unescaped double quote inside", input);
    if (c >= 0x80) {
      utf8proc_int32_t code_point = 0;
      const utf8proc_ssize_t n =
          utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(body.size() - i), &code_point);
      if (n <= 0) reference::fail("output holds invalid UTF-8", input);
      if (!prints(code_point))
        reference::fail("output holds a character that does not print", input);
      out.append(body.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
      continue;
    }
    if (c < 0x20 || c == 0x7f) reference::fail("output holds a control character", input);
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Makes the read of body[i + 1] below valid.
    if (i + 1 == body.size()) reference::fail("output ends in a lone backslash", input);
    const char e = body[i + 1];
    const std::string_view simple = "abtnvfr";
    uint32_t value = 0;
    if (e == '"' || e == '\\') {
      out.push_back(e);
      i += 2;
    } else if (simple.find(e) != std::string_view::npos) {
      // Inverse of the table in second_quote: 'n' is at index 3 and gives 7 + 3 = 10.
      out.push_back(static_cast<char>(7 + simple.find(e)));
      i += 2;
    } else if (e == 'x' && read_hex(body, i + 2, 2, &value)) {
      // A byte of ASCII that prints never needs this escape.
      if (value >= 0x20 && value < 0x7f) reference::fail("\\x escape of a printable byte", input);
      out.push_back(static_cast<char>(value));
      i += 4;
    } else if ((e == 'u' && read_hex(body, i + 2, 4, &value)) ||
               (e == 'U' && read_hex(body, i + 2, 8, &value))) {
      const bool wide = e == 'U';
      // Each value has one permitted width: \U000000a0 fails because 0xa0 fits in four digits.
      if (wide != (value >= 0x10000) || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
        reference::fail("\\u or \\U escape of the wrong width or not a character", input);
      }
      // ASCII needs its own test because prints is false for the space and the control characters.
      if (value < 0x80 || prints(static_cast<utf8proc_int32_t>(value))) {
        reference::fail("\\u escape of a character that prints or is ASCII", input);
      }
      append_utf8(&out, value);
      // Backslash and letter plus eight or four digits.
      i += wide ? 10 : 6;
    } else {
      reference::fail("unknown escape", input);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string quoted = quote(text);
  if (quoted != second_quote(text)) reference::fail("differs from the second quoter", text);
  if (decode(quoted, text) != text) reference::fail("does not decode back to the input", text);

  // Starting from a non-empty string shows that append_quoted keeps what is already there.
  std::string appended = "prefix:";
  append_quoted(&appended, text);
  if (appended != "prefix:" + quoted) reference::fail("append_quoted differs from quote", text);
  return 0;
}
