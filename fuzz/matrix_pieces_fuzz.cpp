// The matrix reader cutting a text into pieces on several threads against a
// read of the same bytes on one thread from the first byte on: the same
// width, the same grid bit for bit, or the same first error, word for word,
// a non-zero cell on the zero frame among them; and the reader into plain
// fitness values on the same plan the same values or error.
// The first two bytes choose the plan (threads, pieces, smallest piece), so
// that even a short text is cut at many of its line ends; the rest is the
// text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/reference.h"
#include "grid/matrix_reader.h"

namespace {

// The same plan into plain fitness values: the grid's values or its error.
void compare_values(std::string_view text, const parse_plan& plan, const Status& expected,
                    const space_t& alone, int64_t alone_width) {
  fitness_values values;
  int64_t width = -1;
  const Status status = parse_matrix_values(text, "m.txt", &values, &width, plan);
  if (status.is_ok() != expected.is_ok() || status.message() != expected.message()) {
    reference::fail(("fitness values in pieces: \"" + status.message() + "\", one thread: \"" +
                     expected.message() + "\"")
                        .c_str(),
                    text);
  }
  if (!expected.is_ok()) return;
  if (width != alone_width || values.size() != alone.size()) {
    reference::fail("fitness values in pieces: another shape", text);
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::memcmp(&values[i], &alone[i].fitness, sizeof(double)) != 0) {
      reference::fail("fitness values in pieces: a value differs", text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  parse_plan plan;
  plan.threads = 1 + data[0] % 4;
  plan.pieces = 1 + data[0] / 4;
  plan.min_piece_bytes = 1 + data[1];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  space_t alone;
  int64_t alone_width = -1;
  const Status expected = parse_matrix(text, "m.txt", &alone, &alone_width, parse_plan{});
  space_t space;
  int64_t width = -1;
  const Status status = parse_matrix(text, "m.txt", &space, &width, plan);
  compare_values(text, plan, expected, alone, alone_width);

  if (status.is_ok() != expected.is_ok()) {
    reference::fail(status.is_ok()
                        ? "pieces accepted what one thread refuses"
                        : ("pieces refused what one thread accepts: " + status.message()).c_str(),
                    text);
  }
  if (!expected.is_ok()) {
    if (status.message() != expected.message()) {
      reference::fail(
          ("pieces: \"" + status.message() + "\", one thread: \"" + expected.message() + "\"")
              .c_str(),
          text);
    }
    return 0;
  }
  if (width != alone_width) reference::fail("the widths differ", text);
  if (space.size() != alone.size()) reference::fail("the cell counts differ", text);
  if (!space.empty() &&
      std::memcmp(space.data(), alone.data(), space.size() * sizeof(dot_t)) != 0) {
    reference::fail("the grids differ", text);
  }
  return 0;
}
