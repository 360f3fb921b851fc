// The fitness matrix reader: one pass over the file's bytes into a grid sized
// once beforehand, with no allocation per line or field. Most fields are
// plain decimals read in place, the short ones by one exact division, the
// others by std::from_chars; anything else (a sign +, underscores,
// hexadecimal, words, a stray CR) goes through the full grammar of
// parse_double.
#include "grid/matrix_reader.h"

#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "platform/parse_float.h"
#include "platform/quote.h"
#include "platform/read_file.h"

namespace {

std::size_t count_byte(const char* first, const char* last, char byte) {
  std::size_t count = 0;
  while (first != last) {
    const void* found = std::memchr(first, byte, static_cast<std::size_t>(last - first));
    if (found == nullptr) break;
    ++count;
    first = static_cast<const char*>(found) + 1;
  }
  return count;
}

const char* line_end(const char* first, const char* last) {
  const void* found = std::memchr(first, '\n', static_cast<std::size_t>(last - first));
  return found == nullptr ? last : static_cast<const char*>(found);
}

// Spaces inside the line that starts at `first`, plus one.
std::size_t fields_of_line(const char* first, const char* last) {
  return count_byte(first, line_end(first, last), ' ') + 1;
}

std::string fields_text(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " field" : " fields");
}

Status unequal_rows(std::string_view path, int64_t line, std::size_t fields, std::size_t width) {
  return Status::error(std::string(path) + " line " + std::to_string(line) + ": " +
                       fields_text(fields) + ", but line 1 has " + fields_text(width));
}

Status parse_error(std::string_view path, int64_t line, std::size_t field, std::string_view text,
                   NumError error) {
  std::string message = std::string(path) + " line " + std::to_string(line) + " field " +
                        std::to_string(field) + ": parsing ";
  append_quoted(&message, text);
  message += error == NumError::kRange ? ": value out of range" : ": invalid syntax";
  return Status::error(std::move(message));
}

// Every line holds `width` fields and every field at least one byte and a
// separator, so the grid never needs more cells than either bound allows:
// reserving the smaller one sizes it once, even for a file that turns out
// to be malformed.
Status reserve_grid(std::string_view text, std::size_t width, std::string_view path,
                    space_t* space) {
  const char* first = text.data();
  const char* last = first + text.size();
  std::size_t lines = count_byte(first, last, '\n') + (text.back() == '\n' ? 0 : 1);
  std::size_t cells = 0;
  std::size_t most = text.size() / 2 + 1;
  if (__builtin_mul_overflow(width, lines, &cells) || cells > most) cells = most;
  try {
    space->reserve(cells);
  } catch (const std::bad_alloc&) {
    return Status::error(std::string(path) + ": not enough memory for a grid of " +
                         std::to_string(cells) + " cells");
  }
  return Status::ok();
}

enum class field_end { kNone, kField, kLine };

// Whether a field may end at `at`, and if so where reading goes on. A line
// ends at LF, at CR LF, or at the end of the text, where a lone CR goes too.
inline field_end end_of_field(const char* at, const char* last, const char** next) {
  if (at == last) {
    *next = last;
    return field_end::kLine;
  }
  switch (*at) {
    case ' ':
      *next = at + 1;
      return field_end::kField;
    case '\n':
      *next = at + 1;
      return field_end::kLine;
    case '\r':
      if (at + 1 == last || at[1] == '\n') {
        *next = at + 1 == last ? last : at + 2;
        return field_end::kLine;
      }
      return field_end::kNone;
    default:
      return field_end::kNone;
  }
}

// A plain decimal read in place; false sends the field to the full grammar.
inline bool read_plain_decimal(const char* first, const char* last, double* value,
                               const char** next, field_end* end) {
  bool negative = first != last && *first == '-';
  const char* digits = first + negative;
  if (digits == last || !((*digits >= '0' && *digits <= '9') || *digits == '.')) return false;
  const char* stop = read_short_decimal(digits, last, value);
  if (stop != nullptr) {
    *end = end_of_field(stop, last, next);
    if (*end != field_end::kNone) {
      if (negative) *value = -*value;
      return true;
    }
  }
  auto [long_stop, error] = std::from_chars(first, last, *value);
  if (error != std::errc()) return false;
  *end = end_of_field(long_stop, last, next);
  return *end != field_end::kNone;
}

// The field that starts at `first`, up to the next space or line end, with
// the CR of a CR LF (or of a last line) left out.
std::string_view whole_field(const char* first, const char* last, const char** next,
                             field_end* end) {
  const char* stop = first;
  while (stop != last && *stop != ' ' && *stop != '\n') ++stop;
  const char* field_last = stop;
  if (stop == last || *stop == '\n') {
    if (field_last != first && field_last[-1] == '\r') --field_last;
    *end = field_end::kLine;
  } else {
    *end = field_end::kField;
  }
  *next = stop == last ? last : stop + 1;
  return {first, static_cast<std::size_t>(field_last - first)};
}

}  // namespace

Status parse_matrix(std::string_view text, std::string_view path, space_t* space,
                    int64_t* width) {
  space->clear();
  *width = 0;
  if (text.empty()) return Status::ok();
  const char* at = text.data();
  const char* last = at + text.size();
  const std::size_t row_width = fields_of_line(at, last);
  *width = static_cast<int64_t>(row_width);
  Status reserved = reserve_grid(text, row_width, path, space);
  if (!reserved.is_ok()) return reserved;

  for (int64_t line = 1;; ++line) {
    const char* line_first = at;
    std::size_t field = 0;
    field_end end = field_end::kNone;
    do {
      if (++field > row_width) {
        return unequal_rows(path, line, fields_of_line(line_first, last), row_width);
      }
      double value = 0;
      const char* next = nullptr;
      if (!read_plain_decimal(at, last, &value, &next, &end)) {
        std::string_view field_text = whole_field(at, last, &next, &end);
        NumError error = parse_double(field_text, &value);
        if (error != NumError::kNone) return parse_error(path, line, field, field_text, error);
      }
      space->push_back(dot_t{value});
      at = next;
    } while (end == field_end::kField);
    if (field != row_width) return unequal_rows(path, line, field, row_width);
    if (at == last) return Status::ok();
  }
}

Status read_matrix(int fd, std::string_view path, space_t* space, int64_t* width) {
  file_bytes bytes;
  Status status = read_file(fd, path, &bytes);
  if (!status.is_ok()) {
    space->clear();
    *width = 0;
    return status;
  }
  return parse_matrix(bytes.view(), path, space, width);
}
