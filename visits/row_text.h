// What the visits files (uint64 counts, visits/visits_file.cpp) and the
// float64 values files (visits/values_file.cpp) write alike: a map's text,
// each number by std::to_chars (a count in decimal, a double in the
// shortest form that reads back as the same double), one space between
// numbers and a newline after each row; and a .npy body, the map's bytes.
// The text is formatted in pieces of about 1 MiB of rows on up to `threads`
// threads, a batch of pieces at a time, and written in order, so that a
// grid of 10^8 cells needs no second copy of itself as text. Internal to
// visits/. Each call keeps nothing between calls; the map is only read.
#ifndef RANDOM_MOVE_VISITS_ROW_TEXT_H_
#define RANDOM_MOVE_VISITS_ROW_TEXT_H_

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "platform/output_file.h"
#include "platform/parallel.h"

namespace row_text {

// The text of `rows` rows whose numbers begin at `values`, appended to `out`.
template <class T>
void append_rows(const T* values, int64_t rows, int64_t columns, std::string* out) {
  char digits[32];  // the longest double, -2.2250738585072014e-308, is 24
  for (int64_t row = 0; row < rows; ++row) {
    const T* value = values + row * columns;
    for (int64_t column = 0; column < columns; ++column) {
      if (column > 0) out->push_back(' ');
      out->append(digits, std::to_chars(digits, digits + sizeof digits, value[column]).ptr);
    }
    out->push_back('\n');
  }
}

// The text of a map of `rows` x `columns` numbers of type T, of about
// `bytes_per_number` characters each (for the size of a piece): rows_of(
// first, last, scratch) gives rows first to last - 1 as a const T*, in
// `scratch` (a std::vector<T>) or where they already are. It is called on
// the worker threads, one piece at a time each.
template <class T, class RowsOf>
Status write_rows(const RowsOf& rows_of, int64_t rows, int64_t columns, int64_t bytes_per_number,
                  int64_t threads, output_file* out) {
  const int64_t per_piece =
      std::max<int64_t>(1, (int64_t{1} << 20) / (std::max<int64_t>(columns, 1) * bytes_per_number));
  const int64_t pieces = (rows + per_piece - 1) / per_piece;
  const int64_t batch = std::max<int64_t>(1, std::min<int64_t>(threads, 32));
  std::vector<std::string> texts(static_cast<std::size_t>(batch));
  std::vector<std::vector<T>> scratch(static_cast<std::size_t>(batch));
  for (int64_t first = 0; first < pieces; first += batch) {
    const int64_t n = std::min(batch, pieces - first);
    run_pieces(n, n, [&](int64_t k) {
      std::string& text = texts[static_cast<std::size_t>(k)];
      text.clear();
      const int64_t row = (first + k) * per_piece;
      const int64_t last = std::min(rows, row + per_piece);
      const T* numbers = rows_of(row, last, &scratch[static_cast<std::size_t>(k)]);
      append_rows(numbers, last - row, columns, &text);
    });
    for (int64_t k = 0; k < n; ++k) {
      Status status = out->write(texts[static_cast<std::size_t>(k)]);
      if (!status.is_ok()) return status;
    }
  }
  return Status::ok();
}

// Bytes written at once to a .npy.
inline constexpr std::size_t kNpyPiece = std::size_t{1} << 24;

// `size` bytes from `bytes`, in pieces of kNpyPiece.
inline Status write_bytes(const char* bytes, std::size_t size, output_file* out) {
  Status status = Status::ok();
  for (std::size_t done = 0; status.is_ok() && done < size; done += kNpyPiece) {
    status = out->write(std::string_view(bytes + done, std::min(kNpyPiece, size - done)));
  }
  return status;
}

}  // namespace row_text

#endif  // RANDOM_MOVE_VISITS_ROW_TEXT_H_
