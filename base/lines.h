// Splitting text into lines and lines into fields the way both input files
// are written: lines end in LF, a CR just before it (or ending a last line
// without LF) goes with it, a final line end makes no empty line; fields are
// separated by single spaces.
#ifndef RANDOM_MOVE_BASE_LINES_H_
#define RANDOM_MOVE_BASE_LINES_H_

#include <cstddef>
#include <string_view>

// Walks the lines of a text; call next() until it returns false.
struct line_cursor {
  std::string_view rest;
  long long number = 0;  // of the line last returned, counting from 1

  explicit line_cursor(std::string_view text) : rest(text) {}

  bool next(std::string_view* line) {
    if (rest.empty()) return false;
    std::size_t end = rest.find('\n');
    std::string_view taken;
    if (end == std::string_view::npos) {
      taken = rest;
      rest = {};
    } else {
      taken = rest.substr(0, end);
      rest.remove_prefix(end + 1);
    }
    if (!taken.empty() && taken.back() == '\r') taken.remove_suffix(1);
    ++number;
    *line = taken;
    return true;
  }
};

// Walks the space-separated fields of one line; an empty line is one empty
// field.
struct field_cursor {
  std::string_view rest;
  bool done = false;

  explicit field_cursor(std::string_view line) : rest(line) {}

  bool next(std::string_view* field) {
    if (done) return false;
    std::size_t end = rest.find(' ');
    if (end == std::string_view::npos) {
      *field = rest;
      done = true;
    } else {
      *field = rest.substr(0, end);
      rest.remove_prefix(end + 1);
    }
    return true;
  }
};

#endif  // RANDOM_MOVE_BASE_LINES_H_
