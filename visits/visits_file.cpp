// Writing and reading the visits file, and reading the float64 values
// files (visits/values_file.h) and either kind. Text is formatted in pieces of rows
// on several threads, a batch at a time, and written in order, so that a
// grid of 10^8 cells needs no second copy of itself as text.
#include "visits/visits_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>

#include "base/lines.h"
#include "base/path_error.h"
#include "base/quote.h"
#include "platform/parallel.h"
#include "platform/read_file.h"
#include "visits/row_text.h"

namespace {

constexpr std::string_view kMagic("\x93NUMPY\x01\x00", 8);

}  // namespace

std::string npy_header(int64_t rows, int64_t columns) {
  std::string dict = "{'descr': '<u8', 'fortran_order': False, 'shape': (" + std::to_string(rows) +
                     ", " + std::to_string(columns) + "), }";
  // magic (8) + length (2) + dict + padding + '\n' is a multiple of 64.
  const std::size_t unpadded = kMagic.size() + 2 + dict.size() + 1;
  dict.append((64 - unpadded % 64) % 64, ' ');
  dict.push_back('\n');
  std::string header(kMagic);
  header.push_back(static_cast<char>(dict.size() & 0xff));
  header.push_back(static_cast<char>(dict.size() >> 8));
  return header + dict;
}

std::string format_visits_text(const uint64_t* visits, int64_t rows, int64_t columns) {
  std::string text;
  row_text::append_rows(visits, rows, columns, &text);
  return text;
}

namespace {

// The text of the counts: rows_of(first, last, scratch) gives the counts of
// rows first to last - 1, in `scratch` or where they already are.
template <class RowsOf>
Status write_text(const RowsOf& rows_of, int64_t rows, int64_t columns, int64_t threads,
                  output_file* out) {
  return row_text::write_rows<uint64_t>(rows_of, rows, columns, 8, threads, out);
}

}  // namespace

Status write_visits(const uint64_t* visits, int64_t rows, int64_t columns, const std::string& path,
                    int64_t threads, output_file* out) {
  if (is_npy_path(path)) {
    Status status = out->write(npy_header(rows, columns));
    if (!status.is_ok()) return status;
    // The machine is little-endian, as the header says.
    static_assert(std::endian::native == std::endian::little);
    return row_text::write_bytes(reinterpret_cast<const char*>(visits),
                                 static_cast<std::size_t>(rows * columns) * sizeof(uint64_t), out);
  }
  return write_visits_text(visits, rows, columns, threads, out);
}

Status write_visits_text(const uint64_t* visits, int64_t rows, int64_t columns, int64_t threads,
                         output_file* out) {
  return write_text(
      [&](int64_t first, int64_t, std::vector<uint64_t>*) { return visits + first * columns; },
      rows, columns, threads, out);
}

Status write_visits(const visit_pieces& counts, int64_t rows, int64_t columns,
                    const std::string& path, int64_t threads, output_file* out) {
  const int64_t cells = rows * columns;
  if (is_npy_path(path)) {
    Status status = out->write(npy_header(rows, columns));
    constexpr int64_t kPieceCells = static_cast<int64_t>(row_text::kNpyPiece / sizeof(uint64_t));
    std::vector<uint64_t> piece(static_cast<std::size_t>(std::min(cells, kPieceCells)));
    for (int64_t done = 0; status.is_ok() && done < cells; done += kPieceCells) {
      const int64_t n = std::min(kPieceCells, cells - done);
      counts(done, n, piece.data());
      status = out->write(std::string_view(reinterpret_cast<const char*>(piece.data()),
                                           static_cast<std::size_t>(n) * sizeof(uint64_t)));
    }
    return status;
  }
  return write_text(
      [&](int64_t first, int64_t last, std::vector<uint64_t>* scratch) {
        scratch->resize(static_cast<std::size_t>((last - first) * columns));
        counts(first * columns, (last - first) * columns, scratch->data());
        return static_cast<const uint64_t*>(scratch->data());
      },
      rows, columns, threads, out);
}
