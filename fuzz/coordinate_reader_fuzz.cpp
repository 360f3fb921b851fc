// The coordinates reader on arbitrary bytes, for a grid width taken from the
// input's first byte. Every line must give one start position from its first
// two fields (more are ignored), each a decimal integer, and the index
// (x + 1) * width + y + 1, or the index of nowhere when a step of that
// computation leaves 64 bits; a line that cannot must be the error, named
// by its line and field.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "fuzz/reference.h"
#include "grid/coordinate_reader.h"

namespace {

__extension__ typedef __int128 i128;

bool fits(i128 v) { return v >= INT64_MIN && v <= INT64_MAX; }

int64_t expected_index(int64_t x, int64_t y, int64_t width) {
  const i128 row = i128{x} + 1;
  const i128 offset = row * width;
  const i128 column = i128{y} + 1;
  const i128 index = offset + column;
  if (!fits(row) || !fits(offset) || !fits(column) || !fits(index)) return kNowhere;
  return static_cast<int64_t>(index);
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Widths a grid can have, the odd huge one included.
int64_t width_from(uint8_t selector) {
  switch (selector % 8) {
    case 0: return 0;  // an empty grid
    case 6: return int64_t{1} << 40;
    case 7: return INT64_MAX;
    default: return selector / 8 + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int64_t width = width_from(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<int64_t> original_pos;
  std::vector<start_position> positions;
  const Status status = parse_coordinates(text, "c.txt", width, &original_pos, &positions);

  std::vector<int64_t> expected_pos;
  std::vector<start_position> expected_positions;
  std::string fault;
  const std::vector<std::string_view> lines = reference::split_lines(text);
  for (std::size_t l = 0; l < lines.size() && fault.empty(); ++l) {
    const std::string where = "c.txt line " + std::to_string(l + 1);
    const std::vector<std::string_view> fields = reference::split_fields(lines[l]);
    if (fields.size() < 2) {
      fault = where + ": ";
      break;
    }
    int64_t xy[2] = {0, 0};
    for (int f = 0; f < 2 && fault.empty(); ++f) {
      const NumError error = reference::int_decimal(fields[f], &xy[f]);
      if (error != NumError::kNone) {
        fault = where + " field " + std::to_string(f + 1) + ": parsing " + quote(fields[f]) +
                (error == NumError::kRange ? ": value out of range" : ": invalid syntax");
      }
    }
    if (!fault.empty()) break;
    expected_pos.push_back(expected_index(xy[0], xy[1], width));
    expected_positions.push_back({xy[0], xy[1]});
  }

  if (!fault.empty()) {
    if (status.is_ok()) reference::fail(("accepted a line with the fault: " + fault).c_str(), text);
    if (!starts_with(status.message(), fault)) {
      reference::fail(("error \"" + status.message() + "\", expected \"" + fault + "...\"").c_str(),
                      text);
    }
    return 0;
  }
  if (!status.is_ok()) reference::fail(("refused good lines: " + status.message()).c_str(), text);
  if (original_pos != expected_pos) reference::fail("start indices differ", text);
  if (positions.size() != expected_positions.size()) reference::fail("positions differ", text);
  for (std::size_t k = 0; k < positions.size(); ++k) {
    if (positions[k].x != expected_positions[k].x || positions[k].y != expected_positions[k].y) {
      reference::fail("positions differ", text);
    }
  }
  return 0;
}
