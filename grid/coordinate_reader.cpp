// Start positions: every line must hold two decimal integers; anything else
// is refused with the line and field named, since a header row, a byte-order
// mark or a value like 12.0 would otherwise put points on the wrong cell.
#include "grid/coordinate_reader.h"

#include <string>

#include "grid/grid.h"
#include "platform/lines.h"
#include "platform/parse_int.h"
#include "platform/quote.h"
#include "platform/read_file.h"

namespace {

std::string where(std::string_view path, long long line) {
  std::string text(path);
  text += " line ";
  text += std::to_string(line);
  return text;
}

Status parse_field(std::string_view field, std::string_view path, long long line, int number,
                   int64_t* value) {
  NumError error = parse_int64_decimal(field, value);
  if (error == NumError::kNone) return Status::ok();
  std::string text = where(path, line) + " field " + std::to_string(number) + ": parsing ";
  append_quoted(&text, field);
  text += error == NumError::kRange ? ": value out of range" : ": invalid syntax";
  return Status::error(text);
}

}  // namespace

Status parse_coordinates(std::string_view text, std::string_view path, int64_t width,
                         std::vector<int64_t>* original_pos,
                         std::vector<start_position>* positions) {
  line_cursor lines(text);
  std::string_view line;
  while (lines.next(&line)) {
    field_cursor fields(line);
    std::string_view x_field, y_field;
    fields.next(&x_field);
    if (!fields.next(&y_field)) {
      return Status::error(where(path, lines.number) +
                           ": a start position needs two fields, row and column, separated by a "
                           "space; found " +
                           (line.empty() ? std::string("an empty line") : quote(line)));
    }
    start_position position;
    Status status = parse_field(x_field, path, lines.number, 1, &position.x);
    if (status.is_ok()) status = parse_field(y_field, path, lines.number, 2, &position.y);
    if (!status.is_ok()) return status;
    int64_t index = kNowhere;
    if (!cell_index(position.x, position.y, width, &index)) index = kNowhere;
    original_pos->push_back(index);
    positions->push_back(position);
  }
  return Status::ok();
}

std::string start_outside_grid(std::string_view path, int64_t line, const start_position& start,
                               int64_t rows, int64_t columns) {
  return where(path, line) + ": start position " + std::to_string(start.x) + " " +
         std::to_string(start.y) + " lies " + outside_grid_text(rows, columns);
}

Status read_coordinate(int fd, std::string_view path, int64_t width,
                       std::vector<int64_t>* original_pos,
                       std::vector<start_position>* positions) {
  file_bytes bytes;
  Status status = read_file(fd, path, &bytes);
  if (!status.is_ok()) return status;
  return parse_coordinates(bytes.view(), path, width, original_pos, positions);
}
