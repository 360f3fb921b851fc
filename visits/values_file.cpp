// Writing float64 values. Text is formatted in pieces of rows on several
// threads, a batch at a time, and written in order, as the counts are
// (visits/visits_file.cpp); each value by std::to_chars, whose plain form
// is the shortest that reads back as the same double.
#include "visits/values_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <vector>

#include "platform/parallel.h"
#include "visits/visits_file.h"

namespace {

// Rows formatted as one piece: about 1 MiB of text.
int64_t rows_per_piece(int64_t columns) {
  return std::max<int64_t>(1, (int64_t{1} << 20) / (std::max<int64_t>(columns, 1) * 12));
}

void append_rows(const double* values, int64_t first, int64_t last, int64_t columns,
                 std::string* out) {
  char digits[32];
  for (int64_t row = first; row < last; ++row) {
    const double* value = values + row * columns;
    for (int64_t column = 0; column < columns; ++column) {
      if (column > 0) out->push_back(' ');
      out->append(digits, std::to_chars(digits, digits + sizeof digits, value[column]).ptr);
    }
    out->push_back('\n');
  }
}

}  // namespace

std::string npy_float64_header(int64_t rows, int64_t columns) {
  // The counts' header with the other type of the same length, so that its
  // padding holds as it is.
  std::string header = npy_header(rows, columns);
  header.replace(header.find("'<u8'"), 5, "'<f8'");
  return header;
}

std::string format_values_text(const double* values, int64_t rows, int64_t columns) {
  std::string text;
  append_rows(values, 0, rows, columns, &text);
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
    Status status = Status::ok();
    // The machine is little-endian, as the header says.
    static_assert(std::endian::native == std::endian::little);
    const char* bytes = reinterpret_cast<const char*>(values);
    const std::size_t size = static_cast<std::size_t>(rows * columns) * sizeof(double);
    constexpr std::size_t kPiece = std::size_t{1} << 24;
    for (std::size_t done = 0; status.is_ok() && done < size; done += kPiece) {
      status = out->write(std::string_view(bytes + done, std::min(kPiece, size - done)));
    }
    return status;
  }
  const int64_t per_piece = rows_per_piece(columns);
  const int64_t pieces = (rows + per_piece - 1) / per_piece;
  const int64_t batch = std::max<int64_t>(1, std::min<int64_t>(threads, 32));
  std::vector<std::string> texts(static_cast<std::size_t>(batch));
  for (int64_t first = 0; first < pieces; first += batch) {
    const int64_t n = std::min(batch, pieces - first);
    run_pieces(n, n, [&](int64_t k) {
      std::string& text = texts[static_cast<std::size_t>(k)];
      text.clear();
      const int64_t row = (first + k) * per_piece;
      append_rows(values, row, std::min(rows, row + per_piece), columns, &text);
    });
    for (int64_t k = 0; k < n; ++k) {
      Status status = out->write(texts[static_cast<std::size_t>(k)]);
      if (!status.is_ok()) return status;
    }
  }
  return Status::ok();
}
