// Quoting for messages. Plain ASCII is copied in runs; everything else is
// decoded strictly as UTF-8 one character at a time, so that an overlong
// form, a surrogate or a cut-off sequence shows as the bytes it really is.
#include "base/quote.h"

#include <utf8proc.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// Decodes the multi-byte sequence at the start of `s` (s[0] >= 0x80). Returns
// its length, or 0 when it is not valid UTF-8.
std::size_t decode_sequence(std::string_view s, char32_t* code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t value;
  // The allowed range of the second byte excludes overlong forms, the
  // surrogates and everything above U+10FFFF.
  unsigned char second_low = 0x80, second_high = 0xbf;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    value = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    value = lead & 0x0f;
    if (lead == 0xe0) second_low = 0xa0;
    if (lead == 0xed) second_high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xf0) second_low = 0x90;
    if (lead == 0xf4) second_high = 0x8f;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < second_low || byte(1) > second_high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
    value = (value << 6) | (byte(i) & 0x3f);
  }
  *code_point = value;
  return length;
}

// Letters, marks, numbers, punctuation and symbols print; separators other
// than the ASCII space, controls, format characters, surrogates, private use
// and unassigned code points do not.
bool prints(char32_t code_point) {
  const auto category = utf8proc_category(static_cast<utf8proc_int32_t>(code_point));
  return category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_SO;
}

void append_hex(std::string* out, const char* prefix, char32_t value, int digits) {
  out->append(prefix);
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    out->push_back(kHexDigits[(value >> shift) & 0xf]);
  }
}

void append_ascii_escaped(std::string* out, unsigned char c) {
  if (c == '"' || c == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(c));
  } else if (c >= 7 && c <= 13) {
    out->push_back('\\');
    out->push_back("abtnvfr"[c - 7]);
  } else {
    append_hex(out, "\\x", c, 2);  // the other controls and DEL
  }
}

}  // namespace

void append_quoted(std::string* out, std::string_view text) {
  out->reserve(out->size() + text.size() + 2);
  out->push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run_end = i;
    while (run_end < text.size() && is_plain_ascii(static_cast<unsigned char>(text[run_end]))) {
      ++run_end;
    }
    out->append(text, i, run_end - i);
    i = run_end;
    if (i == text.size()) break;

    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      append_ascii_escaped(out, c);
      ++i;
      continue;
    }
    char32_t code_point = 0;
    const std::size_t length = decode_sequence(text.substr(i), &code_point);
    if (length == 0) {
      append_hex(out, "\\x", c, 2);
      ++i;  // an invalid sequence gives up one byte, the rest is read anew
    } else if (prints(code_point)) {
      out->append(text, i, length);
      i += length;
    } else {
      if (code_point < 0x10000) {
        append_hex(out, "\\u", code_point, 4);
      } else {
        append_hex(out, "\\U", code_point, 8);
      }
      i += length;
    }
  }
  out->push_back('"');
}

std::string quote(std::string_view text) {
  std::string out;
  append_quoted(&out, text);
  return out;
}
