// Writing float64 values, in text or .npy as the counts are
// (visits/row_text.h); each value by std::to_chars, whose plain form is the
// shortest that reads back as the same double.
#include "visits/values_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

#include "visits/row_text.h"
#include "visits/visits_file.h"

std::string npy_float64_header(int64_t rows, int64_t columns) {
  // The counts' header with the other type of the same length, so that its
  // padding holds as it is.
  std::string header = npy_header(rows, columns);
  header.replace(header.find("'<u8'"), 5, "'<f8'");
  return header;
}

std::string format_values_text(const double* values, int64_t rows, int64_t columns) {
  std::string text;
  row_text::append_rows(values, rows, columns, &text);
  return text;
}

Status write_values(const double* values, int64_t rows, int64_t columns, const std::string& path,
                    int64_t threads, output_file* out) {
  Status status = write_values_header(rows, columns, path, out);
  if (!status.is_ok()) return status;
  return write_value_rows(values, rows, columns, path, threads, out);
}

Status write_values_header(int64_t rows, int64_t columns, const std::string& path,
                           output_file* out) {
  if (!is_npy_path(path)) return Status::ok();
  return out->write(npy_float64_header(rows, columns));
}

Status write_value_rows(const double* values, int64_t rows, int64_t columns,
                        const std::string& path, int64_t threads, output_file* out) {
  if (is_npy_path(path)) {
    // The machine is little-endian, as the header says.
    static_assert(std::endian::native == std::endian::little);
    return row_text::write_bytes(reinterpret_cast<const char*>(values),
                                 static_cast<std::size_t>(rows * columns) * sizeof(double), out);
  }
  return row_text::write_rows<double>(
      [&](int64_t first, int64_t, std::vector<double>*) { return values + first * columns; }, rows,
      columns, 12, threads, out);
}
