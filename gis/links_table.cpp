// The table is split by hand: its fields are numbers, never quoted.
#include "gis/links_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/parse_float.h"
#include "base/path_error.h"
#include "base/quote.h"
#include "grid/layer_reader.h"
#include "platform/read_file.h"

namespace {

constexpr int kFields = 11;

std::string place(std::string_view path, int64_t line, int field) {
  return std::string(path) + " line " + std::to_string(line) + " field " + std::to_string(field) +
         ": ";
}

// The whole field must be one number. from_chars skips no blanks and takes no plus sign, so " 7"
// and "+7" fail; "12x" stops short of the end, and a value too large for the type comes back as an
// error. For uint64_t a minus sign is refused as well.
template <typename Integer>
bool whole(std::string_view text, Integer* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

Status parse_row(std::string_view line, std::string_view path, int64_t number, link_row* row) {
  std::string_view fields[kFields];
  int count = 0;
  // Fields past the eleventh are counted but not stored, so the error can give the true number
  // without writing beyond the array. A trailing comma adds an empty field: "1,2," counts as 3.
  for (std::size_t at = 0;;) {
    const std::size_t comma = line.find(',', at);
    // On the last field comma is npos; the length is then huge and substr cuts it to the rest of
    // the line.
    if (count < kFields) fields[count] = line.substr(at, comma - at);
    ++count;
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (count != kFields) {
    return Status::error(std::string(path) + " line " + std::to_string(number) + ": " +
                         std::to_string(count) + " fields, but the table has " +
                         std::to_string(kFields));
  }
  // Three tables indexed by field say where each value goes: 0, 1 and 8 to 10 are signed integers,
  // 2 and 3 counts, 4 to 7 reals. The test for field < 4 below keeps the index inside the four
  // entries of counts.
  int64_t* const integers[] = {&row->source,      &row->destination, nullptr,
                               nullptr,           nullptr,           nullptr,
                               nullptr,           nullptr,           &row->arrival_median,
                               &row->arrival_p10, &row->arrival_p90};
  uint64_t* const counts[] = {nullptr, nullptr, &row->started, &row->reached};
  double* const reals[] = {nullptr,     nullptr,         nullptr,          nullptr,
                           &row->share, &row->share_low, &row->share_high, &row->arrival_mean};
  for (int field = 0; field < kFields; ++field) {
    const std::string_view text = fields[field];
    bool read = false;
    if (integers[field] != nullptr) {
      read = whole(text, integers[field]);
    } else if (field < 4 && counts[field] != nullptr) {
      read = whole(text, counts[field]);
    } else {
      double value = 0;
      // NaN is the one value unequal to itself, so value == value refuses a field of "nan" that
      // parses as a number.
      read = parse_double(text, &value) == NumError::kNone && value == value;
      *reals[field] = value;
      if (!read) {
        return Status::error(place(path, number, field + 1) + quote(text) + " is not a number");
      }
    }
    if (!read) {
      return Status::error(place(path, number, field + 1) + quote(text) + " is not a whole number");
    }
  }
  // Source 0 is allowed, for points that started outside every patch, but a destination must be a
  // patch, and not the source itself.
  if (row->source < 0 || row->source > kLargestPatchId || row->destination < 1 ||
      row->destination > kLargestPatchId || row->destination == row->source) {
    return Status::error(std::string(path) + " line " + std::to_string(number) + ": " +
                         std::to_string(row->source) + " to " + std::to_string(row->destination) +
                         " is no link between patches");
  }
  return Status::ok();
}

}  // namespace

// After a failure, rows holds those read before the faulty line, so callers must go by the status.
Status parse_links_table(std::string_view text, std::string_view path,
                         std::vector<link_row>* rows) {
  rows->clear();
  int64_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline is still read. Text that ends in a newline gives no extra
    // empty line, as the loop stops once at reaches the size.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    // The carriage return goes before the header is compared and the last field parsed; either
    // would fail with it.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      if (line != kLinksHeader) {
        return Status::error(std::string(path) +
                             " line 1: not the header of a connectivity table: " + quote(line));
      }
      continue;
    }
    if (line.empty()) continue;
    link_row row;
    Status status = parse_row(line, path, number, &row);
    if (!status.is_ok()) return status;
    rows->push_back(row);
  }
  if (number == 0) return Status::error(std::string(path) + ": empty, not a connectivity table");
  return Status::ok();
}

Status read_links_table(const std::string& path, std::vector<link_row>* rows) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path_failure("open", path, errno);
  file_bytes bytes;
  // The descriptor is closed before the status is looked at, so both paths release it.
  Status status = read_file(fd, path, &bytes);
  ::close(fd);
  if (!status.is_ok()) return status;
  return parse_links_table(bytes.view(), path, rows);
}

// The grid must hold shape.rows * shape.columns values. Sums stay in integers, so the only
// rounding is in the final division and addition, and a patch enters the map with its first cell,
// so no count is zero.
std::unordered_map<int64_t, patch_centre> patch_centres(const std::vector<int32_t>& patches,
                                                        grid_shape shape) {
  struct sums {
    int64_t rows = 0;
    int64_t columns = 0;
    int64_t cells = 0;
  };
  std::unordered_map<int64_t, sums> by_id;
  for (int64_t row = 0; row < shape.rows; ++row) {
    for (int64_t column = 0; column < shape.columns; ++column) {
      const int32_t id = patches[std::size_t(row * shape.columns + column)];
      if (id == 0) continue;
      sums& sum = by_id[id];
      // Subtracting 1 takes the frame off. A patch on framed rows 1 and 2 with two cells in each
      // sums to 0 + 0 + 1 + 1 = 2 over 4 cells, and 0.5 + 0.5 puts its centre at row 1.0.
      sum.rows += row - 1;
      sum.columns += column - 1;
      ++sum.cells;
    }
  }
  std::unordered_map<int64_t, patch_centre> centres;
  for (const auto& [id, sum] : by_id) {
    centres[id] = {double(sum.rows) / double(sum.cells) + 0.5,
                   double(sum.columns) / double(sum.cells) + 0.5, sum.cells};
  }
  return centres;
}
