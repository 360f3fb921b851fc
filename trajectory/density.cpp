// The density file is written in pieces of a fixed size, so a grid of 10^8
// cells needs no second copy of itself as text.
#include "trajectory/density.h"

#include <charconv>
#include <numeric>

namespace {

constexpr std::size_t kPieceBytes = 1 << 20;

// Appends the rows to *out, handing it to `flush` whenever it grows past a
// piece; returns false as soon as `flush` does.
template <class Flush>
bool emit_rows(const visit_density& density, std::string* out, Flush flush) {
  const uint64_t* count = density.counts.data();
  char digits[24];
  for (int64_t row = 0; row < density.shape.rows; ++row) {
    for (int64_t column = 0; column < density.shape.columns; ++column) {
      if (column > 0) out->push_back(' ');
      const auto end = std::to_chars(digits, digits + sizeof digits, *count++).ptr;
      out->append(digits, end);
    }
    out->push_back('\n');
    if (out->size() >= kPieceBytes && !flush(out)) return false;
  }
  return flush(out);
}

}  // namespace

uint64_t visit_density::total() const {
  return std::accumulate(counts.begin(), counts.end(), uint64_t{0});
}

std::string format_density(const visit_density& density) {
  std::string text;
  emit_rows(density, &text, [](std::string*) { return true; });
  return text;
}

Status write_density(const visit_density& density, output_file* out) {
  Status status = Status::ok();
  std::string piece;
  piece.reserve(kPieceBytes * 2);
  emit_rows(density, &piece, [out, &status](std::string* text) {
    status = out->write(*text);
    text->clear();
    return status.is_ok();
  });
  return status.is_ok() ? out->close() : status;
}

Status write_density(const visit_density& density, const std::string& path) {
  output_file out;
  Status status = out.open(path);
  if (status.is_ok()) status = write_density(density, &out);
  if (status.is_ok()) status = out.commit();
  return status;
}
