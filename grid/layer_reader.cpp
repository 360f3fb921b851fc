// The patch and mortality readers: one pass over the text, line by line and
// field by field, each value checked as it is read, so that the fault
// reported is the first in file order. Lines end at LF or CR LF; a last
// line may lack its LF.
#include "grid/layer_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/parse_float.h"
#include "base/path_error.h"
#include "base/quote.h"
#include "platform/read_file.h"

// Turns the text of a patch or mortality layer into one flat array holding a value for each
// landscape cell, row by row. The read functions load the whole file and pass its bytes to the
// parse functions, which size the output and then give each_field a lambda that checks one field
// and stores it. each_field does the splitting and holds the text to the landscape's shape, which
// is what lets the lambdas index the array without a bounds check of their own. The fault
// functions word the messages, and cell_place goes in front of them.
std::string patch_id_fault(std::string_view text) {
  return quote(text) + " is not a patch id: ids are 0 (no patch) or whole numbers from 1 to " +
         std::to_string(kLargestPatchId);
}

std::string patch_frame_fault(std::string_view text) {
  return quote(text) + " is on the border: the patches need a frame of 0";
}

std::string chance_fault(std::string_view text) {
  return quote(text) + " is not a chance: chances lie in [0, 1]";
}

std::string cell_place(std::string_view name, int64_t row, int64_t column) {
  return std::string(name) + " line " + std::to_string(row + 1) + " field " +
         std::to_string(column + 1) + ": ";
}

namespace {

std::string fields_text(int64_t count) {
  return std::to_string(count) + (count == 1 ? " field" : " fields");
}
std::string lines_text(int64_t count) {
  return std::to_string(count) + (count == 1 ? " line" : " lines");
}

// Calls value(row, column, field text) for every field, row by row; its
// error ends the read. The shape must be the landscape's.
template <class Value>
Status each_field(std::string_view text, std::string_view path, grid_shape landscape,
                  const Value& value) {
  const char* at = text.data();
  const char* last = at + text.size();
  int64_t row = 0;
  // Empty text skips the loop and is judged by the row count after it. A final LF leaves `at`
  // equal to `last`, so it adds no empty row.
  while (at != last) {
    const char* end = static_cast<const char*>(std::memchr(at, '\n', last - at));
    const char* line_last = end == nullptr ? last : end;
    // The comparison with `at` comes first because an empty line has no byte of its own before
    // line_last.
    if (line_last != at && line_last[-1] == '\r') --line_last;
    // Tested before the line's fields, so `value` is never called with a row beyond the output
    // array.
    if (row >= landscape.rows) {
      return Status::error(std::string(path) + " line " + std::to_string(row + 1) +
                           ": the landscape has " + lines_text(landscape.rows));
    }
    int64_t fields = 1;
    // Every single space separates: "0 5 0" has 3 fields, "0  5" also has 3 with an empty one in
    // the middle, and an empty line has 1. Counting first means a wrong length is reported ahead
    // of a bad value on the same line.
    for (const char* c = at; c != line_last; ++c) fields += *c == ' ' ? 1 : 0;
    if (fields != landscape.columns) {
      return Status::error(std::string(path) + " line " + std::to_string(row + 1) + ": " +
                           fields_text(fields) + ", but the landscape's lines have " +
                           fields_text(landscape.columns));
    }
    const char* field = at;
    for (int64_t column = 0; column < landscape.columns; ++column) {
      const char* stop = field;
      while (stop != line_last && *stop != ' ') ++stop;
      Status status =
          value(row, column, std::string_view(field, static_cast<std::size_t>(stop - field)));
      if (!status.is_ok()) return status;
      field = stop + 1;
    }
    ++row;
    at = end == nullptr ? last : end + 1;
  }
  // Surplus lines were refused inside the loop, so this catches a text that ends too early.
  if (row != landscape.rows) {
    return Status::error(std::string(path) + ": " + lines_text(row) + ", but the landscape has " +
                         lines_text(landscape.rows));
  }
  return Status::ok();
}

// On a 4 by 6 shape the frame is rows 0 and 3 and columns 0 and 5.
bool on_frame(grid_shape shape, int64_t row, int64_t column) {
  return row == 0 || column == 0 || row == shape.rows - 1 || column == shape.columns - 1;
}

Status read_whole(const std::string& path, file_bytes* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path_failure("open", path, errno);
  Status status = read_file(fd, path, bytes);
  close(fd);
  return status;
}

}  // namespace

Status parse_patch_layer(std::string_view text, std::string_view path, grid_shape landscape,
                         std::vector<int32_t>* out) {
  // Filled before the read, so after a fault `out` holds the cells stored so far and 0 elsewhere,
  // not its former contents.
  out->assign(static_cast<std::size_t>(landscape.rows * landscape.columns), 0);
  int32_t* cells = out->data();
  return each_field(
      text, path, landscape, [&](int64_t row, int64_t column, std::string_view field) -> Status {
        int64_t id = 0;
        bool digits = !field.empty() && field.size() <= 10;
        for (char c : field) {
          // Signs and points are not digits, so "+1" and "2.0" are refused.
          if (c < '0' || c > '9') {
            digits = false;
            break;
          }
          id = id * 10 + (c - '0');
        }
        if (!digits || id > kLargestPatchId) {
          return Status::error(cell_place(path, row, column) + patch_id_fault(field));
        }
        // Id 0 may stand anywhere; a real patch id must lie inside the frame.
        if (id != 0 && on_frame(landscape, row, column)) {
          return Status::error(cell_place(path, row, column) + patch_frame_fault(field));
        }
        cells[row * landscape.columns + column] = static_cast<int32_t>(id);
        return Status::ok();
      });
}

Status parse_mortality_layer(std::string_view text, std::string_view path, grid_shape landscape,
                             std::vector<double>* out) {
  out->assign(static_cast<std::size_t>(landscape.rows * landscape.columns), 0);
  double* cells = out->data();
  // Unlike patch ids, chances have no frame check, so a border cell may hold a nonzero one.
  return each_field(text, path, landscape,
                    [&](int64_t row, int64_t column, std::string_view field) -> Status {
                      double value = 0;
                      const NumError error = parse_double(field, &value);
                      if (error == NumError::kSyntax) {
                        return Status::error(cell_place(path, row, column) + "parsing " +
                                             quote(field) + ": invalid syntax");
                      }
                      // The range test is negated as a whole so that a NaN, which fails both
                      // comparisons, is refused along with values such as 1.5.
                      if (error != NumError::kNone || !(value >= 0 && value <= 1)) {
                        return Status::error(cell_place(path, row, column) + chance_fault(field));
                      }
                      cells[row * landscape.columns + column] = value;
                      return Status::ok();
                    });
}

Status read_patch_layer(const std::string& path, grid_shape landscape, std::vector<int32_t>* out) {
  file_bytes bytes;
  Status status = read_whole(path, &bytes);
  if (!status.is_ok()) return status;
  // The view points into `bytes`, which lives until the parse returns; `out` receives numbers, not
  // views.
  return parse_patch_layer(bytes.view(), path, landscape, out);
}

Status read_mortality_layer(const std::string& path, grid_shape landscape,
                            std::vector<double>* out) {
  file_bytes bytes;
  Status status = read_whole(path, &bytes);
  if (!status.is_ok()) return status;
  return parse_mortality_layer(bytes.view(), path, landscape, out);
}
