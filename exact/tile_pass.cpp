// The row sweep of a tile pass. Every row the pass holds is a local row of
// the halo's columns from x0 on, kPad lanes in: local lane l is column
// x0 + l - kPad. Held are three rows of the start and of each move before
// the last, in rings; the frame's first and last rows, which never change;
// and the chances of the rows in flight, in a ring of moves + 2 rows.
//
// A row of chances is laid out for the sum of a cell's inflows: in blocks
// of four lanes, each block the nine directions' chances of its four
// lanes, and each direction's chance stored at the lane it flows into
// along the row (a cell's chance to the left at the lane on its left, and
// so on). The four cells of a block then take each of their nine chances
// with one aligned load, three rows of chances and three rows of mass
// serve a whole row, and a block is computed whole even where only some
// of its lanes are wanted (the others hold finite values no one reads).
#include "exact/tile_pass.h"

#include <algorithm>
#include <cstring>

namespace {

// Four doubles in one value; on a processor without vectors of that width
// the compiler uses two of half the width, or none. Such values cross only
// functions of this file, which are inlined, so the warning that their
// passing differs from AVX code's does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using v4d = double __attribute__((vector_size(32)));

[[gnu::always_inline]] inline v4d load4(const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store4(double* p, const v4d& v) { std::memcpy(p, &v, sizeof v); }

constexpr int64_t kPad = 4;     // lanes before the halo's first column
constexpr int64_t kBlock = 36;  // doubles of a block of chances: 9 directions x 4 lanes

// Direction k + 1's chance, stored at lane l of a row of chances.
inline double& chance_at(double* row, int64_t l, int k) {
  return row[(l >> 2) * kBlock + k * 4 + (l & 3)];
}

// Rows y - 1 (up), y and y + 1 (down) before a move, mass and chances.
struct rows_before {
  const double* up;
  const double* here;
  const double* down;
  const double* up_chances;
  const double* here_chances;
  const double* down_chances;
};

// Blocks [first, end) of row y after the move, into `to`: each lane's nine
// inflows, each product rounded, summed in pairs as
//   (((top + bottom) + (left + right)) + ((stay + rightTop) + (leftTop +
//   rightBottom))) + leftBottom,
// each addition rounded, so that the sums of a block overlap each other.
// Where the row's mass is also counted: blocks [first, end) wholly inside
// the box, whose lane l adds to visits[l - lane].
struct counted_blocks {
  double* visits = nullptr;
  int64_t lane = 0;
  int64_t first = 0, end = 0;
};

template <pass_kind kKind>
[[gnu::always_inline]] inline void sweep_blocks(const rows_before& rows, double* __restrict to,
                                                int64_t first, int64_t end,
                                                const counted_blocks& counted) {
  const double* __restrict up = rows.up;
  const double* __restrict here = rows.here;
  const double* __restrict down = rows.down;
  const double* __restrict up_chances = rows.up_chances;
  const double* __restrict here_chances = rows.here_chances;
  const double* __restrict down_chances = rows.down_chances;
  for (int64_t block = first; block < end; ++block) {
    const int64_t l = block * 4;
    if constexpr (kKind == pass_kind::law) {
      const double* u = up_chances + block * kBlock;
      const double* h = here_chances + block * kBlock;
      const double* d = down_chances + block * kBlock;
      const v4d top = load4(down + l) * load4(d);             // from below
      const v4d bottom = load4(up + l) * load4(u + 4);        // from above
      const v4d left = load4(here + l + 1) * load4(h + 8);    // from the right
      const v4d right = load4(here + l - 1) * load4(h + 12);  // from the left
      const v4d stay = load4(here + l) * load4(h + 16);
      const v4d right_top = load4(down + l - 1) * load4(d + 20);   // from below left
      const v4d left_top = load4(down + l + 1) * load4(d + 24);    // from below right
      const v4d right_bottom = load4(up + l - 1) * load4(u + 28);  // from above left
      const v4d left_bottom = load4(up + l + 1) * load4(u + 32);   // from above right
      const v4d sides = (top + bottom) + (left + right);
      const v4d rest = (stay + right_top) + (left_top + right_bottom);
      const v4d mass = (sides + rest) + left_bottom;
      store4(to + l, mass);
      if (block >= counted.first && block < counted.end) {
        double* visits = counted.visits + (l - counted.lane);
        store4(visits, load4(visits) + mass);
      }
    } else {
      const v4d mass = load4(here + l);
      store4(to + l, mass);
      if (block >= counted.first && block < counted.end)
        store4(counted.visits + (l - counted.lane), mass);
    }
  }
}

// The same compiled for processors with AVX2, whose vectors hold four
// doubles: the same operations, so the same results, in half the
// instructions.
template <pass_kind kKind>
[[gnu::target("avx2")]] void sweep_blocks_avx2(const rows_before& rows, double* to, int64_t first,
                                               int64_t end, const counted_blocks& counted) {
  sweep_blocks<kKind>(rows, to, first, end, counted);
}
template <pass_kind kKind>
void sweep_blocks_plain(const rows_before& rows, double* to, int64_t first, int64_t end,
                        const counted_blocks& counted) {
  sweep_blocks<kKind>(rows, to, first, end, counted);
}

using sweep_function = void (*)(const rows_before&, double*, int64_t, int64_t,
                                const counted_blocks&);
sweep_function sweep_for(pass_kind kind) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (kind == pass_kind::law)
    return avx2 ? sweep_blocks_avx2<pass_kind::law> : sweep_blocks_plain<pass_kind::law>;
  return avx2 ? sweep_blocks_avx2<pass_kind::floor> : sweep_blocks_plain<pass_kind::floor>;
}

// count / shift_size, rounded once; beyond 2^53 the two are exact in long
// double, whose quotient is then rounded to double.
inline double chance(uint64_t count, uint64_t shift_size) {
  constexpr uint64_t kExactInDouble = uint64_t{1} << 53;
  if (shift_size <= kExactInDouble)
    return static_cast<double>(count) / static_cast<double>(shift_size);
  return static_cast<double>(static_cast<long double>(count) /
                             static_cast<long double>(shift_size));
}

// The chances of `width` cells of a row of tables into a row of chances.
// Direction d's count is its run of the compact form: the end of run d
// less the end of run d - 1 (the ninth ends at shift_size).
template <class End>
void fill_chances(const pass_plan<End>& plan, const cell_ends<End>* cells, int64_t width,
                  pass_kind kind, double* row) {
  const auto size = static_cast<uint64_t>(plan.shift_size);
  const double* known = plan.chance_of_count;
  // What flows along the row from beyond its ends: nothing.
  for (const int k : {3, 5, 7}) chance_at(row, kPad, k) = 0;
  for (const int k : {2, 6, 8}) chance_at(row, kPad + width - 1, k) = 0;
  for (int64_t i = 0; i < width; ++i) {
    const End* end = cells[i].end;
    double p[9];
    uint64_t before = 0;
    for (int k = 0; k < 9; ++k) {
      const uint64_t after = k < 8 ? static_cast<uint64_t>(end[k]) : size;
      const uint64_t count = after - before;
      p[k] = kind == pass_kind::floor ? static_cast<double>(static_cast<int64_t>(count))
             : known != nullptr       ? known[count]
                                      : chance(count, size);
      before = after;
    }
    const int64_t l = kPad + i;
    chance_at(row, l, 0) = p[0];      // top, to the row above
    chance_at(row, l, 1) = p[1];      // bottom, to the row below
    chance_at(row, l - 1, 2) = p[2];  // left
    chance_at(row, l + 1, 3) = p[3];  // right
    chance_at(row, l, 4) = p[4];      // stay
    chance_at(row, l + 1, 5) = p[5];  // rightTop
    chance_at(row, l - 1, 6) = p[6];  // leftTop
    chance_at(row, l + 1, 7) = p[7];  // rightBottom
    chance_at(row, l - 1, 8) = p[8];  // leftBottom
  }
}

// The cache lines of a few rows of the grid to be asked for ahead of their
// use: each row of the grid lies on pages of its own, which the
// processor's own prefetching does not cross into. They are asked for a
// share at a time between the moves of a step, so that the requests do
// not queue up behind each other.
class row_prefetch {
 public:
  void add(const void* from, int64_t bytes, bool for_writing) {
    ranges_[count_++] = {static_cast<const char*>(from), bytes, for_writing};
    lines_ += (bytes + 63) / 64;
  }
  // Asks for the lines up to `share` of them all.
  void up_to(double share) {
    const auto until = static_cast<int64_t>(share * static_cast<double>(lines_));
    for (; asked_ < until && range_ < count_; ++asked_) {
      const range& r = ranges_[range_];
      if (r.for_writing) {
        __builtin_prefetch(r.from + offset_, 1);
      } else {
        __builtin_prefetch(r.from + offset_, 0);
      }
      offset_ += 64;
      if (offset_ >= r.bytes) {
        ++range_;
        offset_ = 0;
      }
    }
  }

 private:
  struct range {
    const char* from;
    int64_t bytes;
    bool for_writing;
  };
  range ranges_[4];
  int count_ = 0, range_ = 0;
  int64_t lines_ = 0, asked_ = 0, offset_ = 0;
};

int64_t padded(int64_t width) { return (width + 2 * kPad + 7) / 8 * 8; }

}  // namespace

std::vector<double> chances_of_counts(int64_t shift_size) {
  // Up to 16384 slots the table takes 128 KiB at most, shared by every
  // thread, and saves nine divisions a cell and pass.
  constexpr int64_t kLargest = 16384;
  std::vector<double> known;
  if (shift_size < 1 || shift_size > kLargest) return known;
  for (int64_t n = 0; n <= shift_size; ++n) {
    known.push_back(chance(static_cast<uint64_t>(n), static_cast<uint64_t>(shift_size)));
  }
  return known;
}

double* tile_scratch::reserve(std::size_t doubles) {
  if (size_ < doubles) {
    memory_.reset(new double[doubles + 8]());
    size_ = doubles;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(memory_.get());
  return memory_.get() + (64 - at % 64) % 64 / sizeof(double);
}

template <class End>
void run_tile_pass(const pass_plan<End>& plan, const cell_box& box, pass_kind kind,
                   tile_scratch& scratch) {
  const int64_t rows = plan.rows, columns = plan.columns;
  const int b = plan.moves;
  // The halo: what the first move reads.
  const int64_t x0 = std::max<int64_t>(box.c0 - b, 0), x1 = std::min(box.c1 + b, columns);
  const int64_t y0 = std::max<int64_t>(box.r0 - b, 0), y1 = std::min(box.r1 + b, rows);
  const int64_t width = x1 - x0;
  const int64_t stride = padded(width);
  const int64_t chance_rows = b + 2;
  double* const chances =
      scratch.reserve(static_cast<std::size_t>(stride * (9 * chance_rows + 3 * b + 3)));
  double* const levels = chances + chance_rows * 9 * stride;  // moves 0 .. b - 1, three rows each
  double* const first_row = levels + 3 * b * stride;          // the frame's first row
  double* const last_row = first_row + stride;                // the frame's last row
  double* const result = last_row + stride;                   // a row after the pass

  const auto chance_row = [&](int64_t y) { return chances + (y - y0) % chance_rows * 9 * stride; };
  const auto level_row = [&](int s, int64_t y) { return levels + (s * 3 + y % 3) * stride; };
  const auto mass_row = [&](int s, int64_t y) -> const double* {
    if (y == 0) return first_row;
    if (y == rows - 1) return last_row;
    return level_row(s, y);
  };
  const auto copy_in = [&](double* to, int64_t y) {
    std::memcpy(to + kPad, plan.in + y * columns + x0,
                static_cast<std::size_t>(width) * sizeof(double));
  };
  if (y0 == 0) copy_in(first_row, 0);
  if (y1 == rows) copy_in(last_row, rows - 1);
  const sweep_function sweep = sweep_for(kind);
  const int64_t va = box.c0 - x0 + kPad, vb = box.c1 - x0 + kPad;  // the box's lanes

  for (int64_t q = y0; q < box.r1 + b; ++q) {
    // The grid's rows this sweep reads or writes first two steps on.
    constexpr int64_t kAhead = 2;
    row_prefetch ahead;
    if (q + kAhead < y1) {
      ahead.add(plan.tables + (q + kAhead) * columns + x0, width * int64_t{sizeof(cell_ends<End>)},
                false);
      ahead.add(plan.in + (q + kAhead) * columns + x0, width * 8, false);
    }
    const int64_t box_bytes = (box.c1 - box.c0) * 8;
    if (q + kAhead - 1 >= box.r0 && q + kAhead - 1 < box.r1) {
      ahead.add(plan.visits + (q + kAhead - 1) * columns + box.c0, box_bytes, true);
    }
    if (q + kAhead - b >= box.r0 && q + kAhead - b < box.r1) {
      ahead.add(plan.out + (q + kAhead - b) * columns + box.c0, box_bytes, true);
    }
    if (q < y1) {
      fill_chances(plan, plan.tables + q * columns + x0, width, kind, chance_row(q));
      if (q != 0 && q != rows - 1) copy_in(level_row(0, q), q);
    }
    // Move s of row q - s, from move s - 1 of rows q - s - 1 to q - s + 1.
    for (int s = 1; s <= b; ++s) {
      ahead.up_to(static_cast<double>(s) / b);
      const int64_t y = q - s;
      const int64_t halo = b - s;
      if (y < std::max<int64_t>(box.r0 - halo, 1) || y >= std::min(box.r1 + halo, rows - 1)) {
        continue;
      }
      const int64_t a = std::max<int64_t>(box.c0 - halo, 1) - x0 + kPad;
      const int64_t e = std::min(box.c1 + halo, columns - 1) - x0 + kPad;
      const rows_before before{mass_row(s - 1, y - 1), mass_row(s - 1, y), mass_row(s - 1, y + 1),
                               chance_row(y - 1),      chance_row(y),      chance_row(y + 1)};
      double* to = s < b ? level_row(s, y) : result;
      const bool in_box = y >= box.r0 && y < box.r1;
      double* visits = plan.visits + y * columns + box.c0;  // lane va
      counted_blocks counted;
      if (in_box) counted = {visits, va, (va + 3) / 4, vb / 4};
      sweep(before, to, a / 4, (e + 3) / 4, counted);
      if (s < b) {
        // The frame's columns, which the next move reads beside the row.
        if (x0 == 0) to[kPad] = plan.in[y * columns];
        if (x1 == columns) to[kPad + columns - 1 - x0] = plan.in[y * columns + columns - 1];
      }
      if (in_box) {
        // The box's lanes in blocks partly outside it.
        const auto count = [&](int64_t from, int64_t until) {
          for (int64_t l = from; l < until; ++l) {
            visits[l - va] = kind == pass_kind::law ? visits[l - va] + to[l] : to[l];
          }
        };
        if (counted.first < counted.end) {
          count(va, counted.first * 4);
          count(counted.end * 4, vb);
        } else {
          count(va, vb);
        }
        if (s == b)
          std::memcpy(plan.out + y * columns + box.c0, to + va,
                      static_cast<std::size_t>(vb - va) * sizeof(double));
      }
    }
  }
}

template void run_tile_pass(const pass_plan<uint16_t>&, const cell_box&, pass_kind, tile_scratch&);
template void run_tile_pass(const pass_plan<uint32_t>&, const cell_box&, pass_kind, tile_scratch&);
template void run_tile_pass(const pass_plan<uint64_t>&, const cell_box&, pass_kind, tile_scratch&);
