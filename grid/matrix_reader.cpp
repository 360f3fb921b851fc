// The fitness matrix reader, into `space` or into a plain array of fitness
// values by one parser: the file's bytes cut at line ends into pieces,
// one pass counting each piece's lines, the grid sized once, then a second
// pass parsing every piece into its own rows, the pieces on every CPU at
// once. No allocation per line or field. Most fields are plain decimals read
// in place, the short ones by one exact division, the others by
// std::from_chars; anything else (a sign +, underscores, hexadecimal, words,
// a stray CR) goes through the full grammar of parse_double.
//
// The frame, the first and last line and the first and last field of every
// line, must be 0: a non-zero cell there would let a point step onto the
// frame and on across a row's end. A row's first and last cell are checked
// as it ends, every cell of the first and of the last line, and the cells
// read before any other fault of a line, so that the fault reported is the
// first in file order.
//
// A piece stops at its first fault, and the fault of the lowest piece that
// has one is the file's first: pieces hold whole lines in file order. So the
// error is the one a read from the first byte on meets first, whichever
// piece met its own first.
#include "grid/matrix_reader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "base/parse_float.h"
#include "base/quote.h"
#include "platform/fresh_pages.h"
#include "platform/line_pieces.h"
#include "platform/parallel.h"
#include "platform/read_file.h"

namespace {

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

enum class field_end { kNone, kField, kLine };

// Whether a field may end at `at`, and if so where reading goes on. A line
// ends at LF, at CR LF, or at the end of the text, where a lone CR goes too.
inline field_end end_of_field(const char* at, const char* last, const char** next) {
  if (at == last) {
    *next = last;
    return field_end::kLine;
  }
  switch (*at) {
    case ' ': *next = at + 1; return field_end::kField;
    case '\n': *next = at + 1; return field_end::kLine;
    case '\r':
      if (at + 1 == last || at[1] == '\n') {
        *next = at + 1 == last ? last : at + 2;
        return field_end::kLine;
      }
      return field_end::kNone;
    default: return field_end::kNone;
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

// Whether the rest of a line, from `first` on, is spaces only (none
// included): every field it holds is empty. The CR of a CR LF, or one that
// ends the text, belongs to the line end.
bool only_spaces_to_line_end(const char* first, const char* last) {
  const char* stop = line_end(first, last);
  if (stop != first && stop[-1] == '\r') --stop;
  for (; first != stop; ++first) {
    if (*first != ' ') return false;
  }
  return true;
}

// A line with more fields than the first line. When all the fields past the
// width are empty (spaces at the end of the line), the first of them is what
// the user sees as the fault, as on a line of the right length.
Status too_many_fields(std::string_view path, int64_t line, const char* line_first,
                       const char* extra_field, const char* last, std::size_t row_width) {
  if (only_spaces_to_line_end(extra_field, last)) {
    return parse_error(path, line, row_width + 1, "", NumError::kSyntax);
  }
  return unequal_rows(path, line, fields_of_line(line_first, last), row_width);
}

// Where a field's value goes: a cell's fitness, whose probabilities stay as
// the fresh grid holds them (0), or a plain fitness value.
inline void put_fitness(dot_t* cell, double value) { cell->fitness = value; }
inline void put_fitness(double* cell, double value) { *cell = value; }
inline double fitness_of(const dot_t& cell) { return cell.fitness; }
inline double fitness_of(double cell) { return cell; }

// Field `field` (from 1) of the line that starts at `line_first`, as written.
std::string_view field_text_at(const char* line_first, const char* last, std::size_t field) {
  const char* at = line_first;
  for (std::size_t k = 1; k < field; ++k) {  // the line holds at least `field` fields
    at = static_cast<const char*>(std::memchr(at, ' ', static_cast<std::size_t>(last - at))) + 1;
  }
  const char* next = nullptr;
  field_end end = field_end::kNone;
  return whole_field(at, last, &next, &end);
}

Status frame_error(std::string_view path, int64_t line, std::size_t field, std::string_view text) {
  std::string message = std::string(path) + " line " + std::to_string(line) + " field " +
                        std::to_string(field) + ": ";
  append_quoted(&message, text);
  message +=
      " is on the border: the matrix needs a zero frame, a first and last line and a first and "
      "last field of 0";
  return Status::error(std::move(message));
}

// The first non-zero frame cell among the first `read` cells of a line in
// `row`, or ok: every one of them on the first and the last line (a whole
// line of frame), else the first field, and with `last_field` the field
// row_width too (the last of a row of full width). -0 counts as 0, a NaN
// does not.
template <class Cell>
Status frame_fault(std::string_view path, int64_t line, const char* line_first, const char* last,
                   const Cell* row, std::size_t read, bool whole_line, bool last_field) {
  for (std::size_t k = 0; k < read; ++k) {
    if (!whole_line && k != 0 && !(last_field && k + 1 == read)) continue;
    if (fitness_of(row[k]) != 0) {
      return frame_error(path, line, k + 1, field_text_at(line_first, last, k + 1));
    }
  }
  return Status::ok();
}

// Whether the line that starts at `line_first` is the text's last.
bool is_last_line(const char* line_first, const char* text_last) {
  const char* stop = line_end(line_first, text_last);
  return stop == text_last || stop + 1 == text_last;
}

// A fault met on a line after `read` of its cells were stored, before the
// line's end: a non-zero frame cell among them comes first in file order.
// Such a line is not a row of full width, so its field row_width, if read,
// is not its last.
template <class Cell>
Status after_frame(Status fault, std::string_view path, int64_t line, const char* line_first,
                   const char* last, const char* text_last, const Cell* row, std::size_t read) {
  const bool whole_line = line == 1 || is_last_line(line_first, text_last);
  Status frame = frame_fault(path, line, line_first, last, row, read, whole_line, false);
  return frame.is_ok() ? fault : frame;
}

// Parses the whole lines in [at, last) into cells[0...], row_width cells a
// line; `line` is the number of the first, and text_last ends the whole
// text, so that the piece that holds the last line knows it. Stops at the
// first fault, a non-zero cell on the frame among them.
template <class Cell>
Status parse_lines(const char* at, const char* last, const char* text_last, int64_t line,
                   std::size_t row_width, std::string_view path, Cell* cells) {
  for (; at != last; ++line) {
    const char* line_first = at;
    const Cell* row = cells;
    std::size_t field = 0;
    field_end end = field_end::kNone;
    do {
      if (++field > row_width) {
        return after_frame(too_many_fields(path, line, line_first, at, last, row_width), path, line,
                           line_first, last, text_last, row, row_width);
      }
      double value = 0;
      const char* next = nullptr;
      if (!read_plain_decimal(at, last, &value, &next, &end)) {
        std::string_view field_text = whole_field(at, last, &next, &end);
        NumError error = parse_double(field_text, &value);
        if (error != NumError::kNone) {
          return after_frame(parse_error(path, line, field, field_text, error), path, line,
                             line_first, last, text_last, row, field - 1);
        }
      }
      put_fitness(cells, value);
      ++cells;
      at = next;
    } while (end == field_end::kField);
    if (field != row_width) {
      return after_frame(unequal_rows(path, line, field, row_width), path, line, line_first, last,
                         text_last, row, field);
    }
    // A whole row: its first and last cell are frame, and so is every cell
    // of the first and the last line.
    const bool whole_line = line == 1 || at == text_last;
    if (whole_line || fitness_of(row[0]) != 0 || fitness_of(row[row_width - 1]) != 0) {
      Status frame = frame_fault(path, line, line_first, last, row, row_width, whole_line, true);
      if (!frame.is_ok()) return frame;
    }
  }
  return Status::ok();
}

Status no_memory(std::size_t cells, std::string_view path) {
  return Status::out_of_memory(std::string(path) + ": not enough memory for a grid of " +
                               std::to_string(cells) + " cells");
}

// Sizes *space to `cells` zero cells: on memory taken from `memory` when it
// gives some, else on fresh pages of its own.
template <class Cells>
Status allocate_grid(std::size_t cells, std::string_view path, grid_memory* memory, Cells* space) {
  using Cell = typename Cells::value_type;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(cells, sizeof(Cell), &bytes)) return no_memory(cells, path);
  if (memory != nullptr) {
    if (void* block = memory->take(cells, sizeof(Cell))) {
      place_cells(block, cells, space);
      return Status::ok();
    }
  }
  try {
    space->resize(cells);
  } catch (const std::bad_alloc&) {
    return no_memory(cells, path);
  } catch (const std::length_error&) {
    return no_memory(cells, path);
  }
  return Status::ok();
}

// The one reader of both kinds of grid: `space` (Cells = space_t) and a
// plain array of fitness values (Cells = fitness_values).
template <class Cells>
Status parse_cells(std::string_view text, std::string_view path, grid_memory* memory, Cells* space,
                   int64_t* width, const parse_plan& plan) {
  using Cell = typename Cells::value_type;
  *space = Cells();  // fresh memory, so that new cells are zero unwritten
  *width = 0;
  if (text.empty()) return Status::ok();
  const char* first = text.data();
  const char* last = first + text.size();
  const std::size_t row_width = fields_of_line(first, last);

  const std::vector<const char*> starts = cut_at_line_ends(text, plan);
  const int64_t pieces = static_cast<int64_t>(starts.size()) - 1;
  const std::vector<std::size_t> first_line = lines_before_pieces(starts, plan);

  // Every line of a good file holds row_width fields of at least one byte and
  // a separator each, so a grid larger than the text can hold belongs to a
  // malformed file: the grid is then sized by the text, and the fault is
  // found before a cell past it is written.
  // Pieces after short lines would start past the cells written before
  // them, so such a file is parsed in one piece from its start, on fresh
  // pages: the grid it sizes is not the one to keep.
  std::size_t cells = 0;
  const std::size_t most = text.size() / 2 + 1;
  if (__builtin_mul_overflow(row_width, first_line.back(), &cells) || cells > most) {
    Status allocated = allocate_grid(most, path, nullptr, space);
    if (!allocated.is_ok()) return allocated;
    Status fault = parse_lines(first, last, last, 1, row_width, path, space->data());
    // A file of whole rows would have fitted: the fault is certain.
    if (fault.is_ok()) return Status::error(std::string(path) + ": rows miscounted");
    return fault;
  }
  Status allocated = allocate_grid(cells, path, memory, space);
  if (!allocated.is_ok()) return allocated;
  if (plan.threads == 1) fresh_pages_populate(space->data(), cells * sizeof(Cell));

  std::vector<Status> faults(static_cast<std::size_t>(pieces), Status::ok());
  // A piece after one that has met a fault is not needed.
  std::atomic<int64_t> lowest_fault{pieces};
  run_pieces(pieces, plan.threads, [&](int64_t k) {
    if (k > lowest_fault.load(std::memory_order_relaxed)) return;
    faults[k] = parse_lines(starts[k], starts[k + 1], last, static_cast<int64_t>(first_line[k]) + 1,
                            row_width, path, space->data() + first_line[k] * row_width);
    if (faults[k].is_ok()) return;
    int64_t lowest = lowest_fault.load();
    while (k < lowest && !lowest_fault.compare_exchange_weak(lowest, k)) {
    }
  });
  Status fault = first_fault(faults);
  if (fault.is_ok()) *width = static_cast<int64_t>(row_width);
  return fault;
}

template <class Cells>
Status read_cells(int fd, std::string_view path, grid_memory* memory, Cells* space,
                  int64_t* width) {
  file_bytes bytes;
  Status status = read_file(fd, path, &bytes);
  if (!status.is_ok()) {
    *space = Cells();
    *width = 0;
    return status;
  }
  return parse_cells(bytes.view(), path, memory, space, width, every_cpu_plan());
}

}  // namespace

Status parse_matrix(std::string_view text, std::string_view path, space_t* space, int64_t* width,
                    const parse_plan& plan) {
  return parse_cells(text, path, nullptr, space, width, plan);
}

Status parse_matrix(std::string_view text, std::string_view path, space_t* space, int64_t* width) {
  return parse_cells(text, path, nullptr, space, width, every_cpu_plan());
}

Status read_matrix(int fd, std::string_view path, space_t* space, int64_t* width) {
  return read_cells(fd, path, nullptr, space, width);
}

Status read_matrix(int fd, std::string_view path, grid_memory* memory, space_t* space,
                   int64_t* width) {
  return read_cells(fd, path, memory, space, width);
}

Status parse_matrix(std::string_view text, std::string_view path, grid_memory* memory,
                    space_t* space, int64_t* width, const parse_plan& plan) {
  return parse_cells(text, path, memory, space, width, plan);
}

Status parse_matrix_values(std::string_view text, std::string_view path, fitness_values* values,
                           int64_t* width, const parse_plan& plan) {
  return parse_cells(text, path, nullptr, values, width, plan);
}

Status parse_matrix_values(std::string_view text, std::string_view path, fitness_values* values,
                           int64_t* width) {
  return parse_cells(text, path, nullptr, values, width, every_cpu_plan());
}

Status read_matrix_values(int fd, std::string_view path, fitness_values* values, int64_t* width) {
  return read_cells(fd, path, nullptr, values, width);
}

Status read_matrix_values(int fd, std::string_view path, grid_memory* memory,
                          fitness_values* values, int64_t* width) {
  return read_cells(fd, path, memory, values, width);
}
