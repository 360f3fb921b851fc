// Each cell's table built as the walk builds it, and read for what it
// leaves out; the grid is looked at in blocks of rows on the pool's
// threads, each block's first cells kept so that the lowest wins.
#include "movement/walk_diagnosis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/count_words.h"
#include "grid/grid.h"
#include "movement/shift_table.h"
#include "movement/step_law.h"
#include "platform/parallel.h"

namespace {

// Finds the cells where a walk freezes or loses directions and words the finding as text. Both
// diagnose_walk overloads lead to diagnose_values, which gives each block of rows its own
// walk_diagnosis, has look_at fill it cell by cell, and merges the blocks in order after
// run_pieces returns. diagnosis_text then turns counts and first cells into at most two lines, and
// walk_diagnosis_text puts a prefix before each. Directions run from 1 to 9 throughout, so arrays
// and bit masks are indexed by d - 1.
constexpr const char* kDirectionNames[kDirections] = {
    "top", "bottom", "left", "right", "stay", "rightTop", "leftTop", "rightBottom", "leftBottom"};

// The slots of direction d (1 to 9) in a table of shift_size slots; the
// stays that pad the table count for direction 5.
int64_t slots_of(const shift_table& table, int d, int64_t shift_size) {
  // The ends are running totals, so a direction's slots are the difference of two neighbours. Nine
  // chances of one slot each, cut at 7, give ends 1 to 7, 7, 7: directions 8 and 9 get 0.
  int64_t slots = table.ends[d - 1] - (d == 1 ? 0 : table.ends[d - 2]);
  if (d == kStay) slots += std::max<int64_t>(shift_size, 0) - table.ends[kDirections - 1];
  return slots;
}

template <class Value>
void look_at(const Value* fitness, std::ptrdiff_t stride, int64_t i, int64_t w, int64_t shift_size,
             walk_diagnosis* found) {
  // Reads all eight neighbours of cell i, so i must not lie on the frame.
  const auto self = static_cast<double>(fitness[i * stride]);
  if (self == 0) return;  // no chance at all, as the law says
  const move_chances chances = cell_chances(fitness, stride, i, w);
  const shift_table table = build_shift_table(chances, shift_size);
  bool has_chances = false;
  bool leaves = false;
  unsigned lost = 0;
  for (int d = 1; d <= kDirections; ++d) {
    const int64_t slots = slots_of(table, d, shift_size);
    if (d != kStay && slots > 0) leaves = true;
    if (chances.p[d - 1] > 0) {
      has_chances = true;
      if (slots == 0) lost |= 1u << (d - 1);
    }
  }
  // A NaN or negative cell fails self > 0 and is not counted as stuck, though it can still count
  // below.
  if (self > 0 && !leaves) {
    bool fit_neighbour = false;
    double sum = self;
    for (int d = 1; d <= kDirections; ++d) {
      if (d == kStay) continue;
      // Fitness is read here instead of the chances because an overflowing sum makes every chance
      // 0, which would hide a fit neighbour.
      const auto neighbour = static_cast<double>(fitness[(i + direction_offset(d, w)) * stride]);
      fit_neighbour = fit_neighbour || neighbour > 0;
      sum += neighbour;
    }
    if (fit_neighbour) {
      // The count rises each time, but only the first hit stores its index; as a block's cells
      // come in ascending order, that is its lowest.
      if (found->stuck++ == 0) {
        found->first_stuck = i;
        // Nine values of 1e308 add up to infinity, so this is true for them.
        found->first_stuck_overflows = !std::isfinite(sum);
      }
    }
  }
  // Comes after the stuck test, since a cell whose sum overflows has no chances and yet must be
  // counted as stuck.
  if (!has_chances) return;
  ++found->with_chances;
  if (lost != 0 && found->losing++ == 0) {
    found->first_losing = i;
    found->first_lost = lost;
  }
}

// Blocks must be added in ascending order, and the firsts taken before the counts are raised: a
// zero count in `whole` is what shows that no earlier block had a hit.
void add_block(const walk_diagnosis& block, walk_diagnosis* whole) {
  if (whole->stuck == 0 && block.stuck > 0) {
    whole->first_stuck = block.first_stuck;
    whole->first_stuck_overflows = block.first_stuck_overflows;
  }
  if (whole->losing == 0 && block.losing > 0) {
    whole->first_losing = block.first_losing;
    whole->first_lost = block.first_lost;
  }
  whole->stuck += block.stuck;
  whole->with_chances += block.with_chances;
  whole->losing += block.losing;
}

std::string cell_name(int64_t i, int64_t w, std::string_view fitness_name) {
  return std::string(fitness_name) + " line " + std::to_string(i / w + 1) + " field " +
         std::to_string(i % w + 1) + ", position " + std::to_string(interior_row(i, w)) + " " +
         std::to_string(interior_column(i, w));
}

// "rightBottom and leftBottom", "top, bottom and left".
std::string direction_list(unsigned directions) {
  std::vector<std::string> names;
  for (int d = 1; d <= kDirections; ++d) {
    if (directions & (1u << (d - 1))) names.emplace_back(kDirectionNames[d - 1]);
  }
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // The last name is joined by "and", the ones between by commas; a single name stands alone.
    if (k > 0) text += k + 1 == names.size() ? " and " : ", ";
    text += names[k];
  }
  return text;
}

template <class Value>
walk_diagnosis diagnose_values(const Value* fitness, std::ptrdiff_t stride, int64_t rows,
                               int64_t columns, int64_t shift_size) {
  walk_diagnosis whole;
  // Such a grid has no inner cell, or such a table no slot, so the empty diagnosis goes back and
  // yields no text.
  if (fitness == nullptr || rows < 3 || columns < 3 || shift_size < 1) return whole;
  // Rows 1 to rows - 2 hold the cells whose neighbours all lie inside.
  constexpr int64_t kBlockCells = int64_t{1} << 16;
  const int64_t rows_per_block = std::max<int64_t>(1, kBlockCells / columns);
  const int64_t inner_rows = rows - 2;
  // Rounds up so that a partial block is kept. With 202 rows of 1000 columns, blocks hold 65 rows,
  // the 200 inner rows make 264 / 65 = 4 blocks, and the last covers rows 196 to 200.
  const int64_t blocks = (inner_rows + rows_per_block - 1) / rows_per_block;
  std::vector<walk_diagnosis> found(static_cast<std::size_t>(blocks));
  run_pieces(blocks, usable_cpus(), [&](int64_t block) {
    const int64_t first = 1 + block * rows_per_block;
    const int64_t end = std::min(rows - 1, first + rows_per_block);
    for (int64_t row = first; row < end; ++row) {
      for (int64_t column = 1; column + 1 < columns; ++column) {
        // Each block writes only its own element of `found`, which is never resized meanwhile, so
        // the threads need no lock.
        look_at(fitness, stride, row * columns + column, columns, shift_size,
                &found[static_cast<std::size_t>(block)]);
      }
    }
  });
  for (const walk_diagnosis& block : found) add_block(block, &whole);
  return whole;
}

}  // namespace

walk_diagnosis diagnose_walk(const double* fitness, std::ptrdiff_t stride, int64_t rows,
                             int64_t columns, int64_t shift_size) {
  return diagnose_values(fitness, stride, rows, columns, shift_size);
}

walk_diagnosis diagnose_walk(fitness_view fitness, int64_t rows, int64_t columns,
                             int64_t shift_size) {
  return with_values(fitness, [&](const auto* values) {
    return diagnose_values(values, 1, rows, columns, shift_size);
  });
}

std::string diagnosis_text(const walk_diagnosis& diagnosis, int64_t columns, int64_t shift_size,
                           std::string_view fitness_name) {
  std::string text;
  const std::string slots = "-shift_size " + std::to_string(shift_size);
  if (diagnosis.stuck > 0) {
    text +=
        count_of(diagnosis.stuck, "cell") +
        " of positive fitness beside one of positive fitness can never be left: no slot of " +
        slots + " leads to a neighbour (the first: " +
        cell_name(diagnosis.first_stuck, columns, fitness_name) +
        (diagnosis.first_stuck_overflows ? ", whose nine values sum past the largest double" : "") +
        ")\n";
  }
  // At least 10 % of the cells with positive chances.
  if (diagnosis.losing > 0 && diagnosis.losing * 10 >= diagnosis.with_chances) {
    text += std::to_string(diagnosis.losing) + " of the " +
            count_of(diagnosis.with_chances, "cell") + " with positive chances (" +
            std::to_string(diagnosis.losing * 100 / diagnosis.with_chances) +
            (diagnosis.losing == 1 ? " %) loses" : " %) lose") +
            " a direction of positive chance to " + slots +
            ": rounding each chance to a whole number of slots and cutting the table at " +
            std::to_string(shift_size) +
            " leave it no slot, so the walk never takes it; a larger -shift_size resolves the "
            "chances more finely (the first: " +
            cell_name(diagnosis.first_losing, columns, fitness_name) + ", loses " +
            direction_list(diagnosis.first_lost) + ")\n";
  }
  return text;
}

namespace {

std::string with_line_starts(const std::string& lines, std::string_view line_start) {
  std::string text;
  for (std::size_t at = 0; at < lines.size();) {
    // Moves past the line feed, so each piece keeps its own. The loop relies on every line ending
    // in one, as diagnosis_text writes them; empty text stays empty, without a prefix.
    const std::size_t end = lines.find('\n', at) + 1;
    text.append(line_start);
    text.append(lines, at, end - at);
    at = end;
  }
  return text;
}

}  // namespace

std::string walk_diagnosis_text(const double* fitness, std::ptrdiff_t stride, int64_t rows,
                                int64_t columns, int64_t shift_size, std::string_view fitness_name,
                                std::string_view line_start) {
  return with_line_starts(diagnosis_text(diagnose_walk(fitness, stride, rows, columns, shift_size),
                                         columns, shift_size, fitness_name),
                          line_start);
}

std::string walk_diagnosis_text(fitness_view fitness, int64_t rows, int64_t columns,
                                int64_t shift_size, std::string_view fitness_name,
                                std::string_view line_start) {
  return with_line_starts(diagnosis_text(diagnose_walk(fitness, rows, columns, shift_size), columns,
                                         shift_size, fitness_name),
                          line_start);
}
