// The shift probability array against the literal one. From nine
// probabilities (raw doubles, or those initialize_p computes for the centre
// of a 3 x 3 grid of fitness values), the table that lists direction 1 n_1
// times, direction 2 n_2 times, ..., cut to shift_size and padded with
// stays, is built entry by entry for a small shift_size; a large one is
// checked at the edges of every run. On a grid, no slot may step onto a
// cell of fitness 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz/reference.h"
#include "grid/grid.h"
#include "movement/probabilities.h"
#include "movement/shift_table.h"

namespace {

__extension__ typedef __int128 i128;

// The count of one probability: product and sum each rounded, then
// truncated; NaN or a result outside int64 is "no slots" (returned as -1).
int64_t second_count(double p, double a) {
  volatile double product = p * a;  // volatile: two roundings, never one
  const double rounded = product + 0.5;
  if (std::isnan(rounded) || std::trunc(rounded) >= 0x1p63 || std::trunc(rounded) < -0x1p63) {
    return -1;
  }
  return static_cast<int64_t>(std::trunc(rounded));
}

struct input_reader {
  const uint8_t* data;
  std::size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  double raw_double() {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= uint64_t{byte()} << (8 * k);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }
  int64_t shift_size() {
    const uint8_t kind = byte();
    if (kind % 4 != 0) return 1 + (byte() | (byte() << 8)) % 600;
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= uint64_t{byte()} << (8 * k);
    const auto value = static_cast<int64_t>(bits & INT64_MAX);
    return value == 0 ? INT64_MAX : value;
  }
};

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The probabilities of the centre of a 3 x 3 grid, summed in the fixed
// order, each quotient rounded once.
void check_probabilities(const space_t& space, std::string_view input) {
  const double f[9] = {space[0].fitness, space[1].fitness, space[2].fitness,
                       space[3].fitness, space[4].fitness, space[5].fitness,
                       space[6].fitness, space[7].fitness, space[8].fitness};
  // top, bottom, left, right, stay, rightTop, leftTop, rightBottom, leftBottom
  const double by_direction[9] = {f[1], f[7], f[3], f[5], f[4], f[2], f[0], f[8], f[6]};
  const dot_t& centre = space[4];
  if (f[4] == 0) {
    for (int d = 1; d <= 9; ++d) {
      if (direction_probability(centre, d) != 0)
        reference::fail("a zero cell got a probability", input);
    }
    return;
  }
  volatile double sum = f[4];
  sum = sum + f[1];  // top
  sum = sum + f[7];  // bottom
  sum = sum + f[5];  // right
  sum = sum + f[3];  // left
  sum = sum + f[2];  // rightTop
  sum = sum + f[0];  // leftTop
  sum = sum + f[8];  // rightBottom
  sum = sum + f[6];  // leftBottom
  for (int d = 1; d <= 9; ++d) {
    if (!same_double(direction_probability(centre, d), by_direction[d - 1] / sum)) {
      reference::fail("a probability is not its fitness over the ordered sum", input);
    }
  }
}

// The direction of slot r of the literal table, from the unclipped running
// sums of the positive counts.
int direction_at(const int64_t* counts, i128 r) {
  i128 end = 0;
  for (int d = 1; d <= 9; ++d) {
    if (counts[d - 1] > 0) end += counts[d - 1];
    if (r < end) return d;
  }
  return kStay;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  input_reader in{data, size};
  const uint8_t mode = in.byte() % 3;
  const int64_t shift_size = in.shift_size();

  space_t space(9);
  for (dot_t& cell : space) {
    // Small whole and half values, zeros and negatives among them, or any
    // double at all.
    cell.fitness = mode == 2 ? in.raw_double() : static_cast<int8_t>(in.byte()) / 2.0;
  }
  dot_t cell;
  if (mode == 0) {
    for (int d = 1; d <= 9; ++d) (&cell.fitness)[d] = in.raw_double();
  } else {
    initialize_p(space, 4, 3);
    check_probabilities(space, input);
    cell = space[4];
  }

  const double a = static_cast<double>(shift_size);
  int64_t counts[9];
  for (int d = 1; d <= 9; ++d) {
    const double p = direction_probability(cell, d);
    counts[d - 1] = second_count(p, a);
    const int64_t got = slot_count(p, a);
    if (counts[d - 1] < 0 ? got >= 0 : got != counts[d - 1]) {
      reference::fail("slot_count differs from trunc(p * a + 0.5)", input);
    }
  }

  const shift_table table = build_shift_table(cell, shift_size);
  std::vector<i128> slots;
  if (shift_size <= 600) {
    for (int64_t r = 0; r < shift_size; ++r) slots.push_back(r);
  } else {
    // Every run's first and last slot, and the slots around the end.
    i128 end = 0;
    slots = {0, i128{shift_size} - 1};
    for (int d = 1; d <= 9; ++d) {
      if (counts[d - 1] > 0) end += counts[d - 1];
      for (i128 r : {end - 1, end, end + 1}) {
        if (r >= 0 && r < shift_size) slots.push_back(r);
      }
    }
  }
  for (i128 r : slots) {
    const int d = direction_of_slot(table, static_cast<int64_t>(r));
    if (d != direction_at(counts, r)) reference::fail("a slot holds another direction", input);
    if (direction_of_draw(cell, shift_size, static_cast<int64_t>(r)) != d) {
      reference::fail("one draw's direction differs from the table's slot", input);
    }
    if (mode != 0 && d != kStay &&
        space[static_cast<std::size_t>(4 + direction_offset(d, 3))].fitness == 0) {
      reference::fail("a slot steps onto a cell of fitness 0", input);
    }
  }
  return 0;
}
