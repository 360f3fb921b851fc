// The row sweep of a tile pass. Every row the pass holds is a local row of
// the halo's columns from x0 on, kPad lanes in: local lane l is column
// x0 + l - kPad. Held are three rows of the start and of each move before
// the last, in rings; the frame's first and last rows, which never change;
// and the slot counts of the rows in flight, in a ring of moves + 2 rows.
//
// A row of slot counts is laid out for the sum of a cell's inflows: in
// blocks of four lanes, each block the nine directions' counts of its four
// lanes, and each direction's count stored at the lane it flows into along
// the row (a cell's count to the left at the lane on its left, and so on).
// The four cells of a block then take each of their nine counts with one
// aligned load, three rows of counts and three rows of mass serve a whole
// row, and a block is computed whole even where only some of its lanes are
// wanted (the others hold finite values no one reads).
#include "exact/tile_pass.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Four doubles in one value; on a processor without vectors of that width
// the compiler uses two of half the width, or none. Such values cross only
// functions of this file, which are inlined, so the warning that their
// passing differs from AVX code's does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
using v4d = double __attribute__((vector_size(32)));
using v4u16 = uint16_t __attribute__((vector_size(8)));

[[gnu::always_inline]] inline v4d load4(const double* p) {
  v4d v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void store4(double* p, const v4d& v) { std::memcpy(p, &v, sizeof v); }

// The instructions a sweep is compiled for: AVX2 where the processor has
// it, or the baseline of the build.
struct baseline_isa {};
struct avx2_isa {};

// Four lanes' counts of one direction, as doubles (exactly: below 2^53).
template <class Isa>
[[gnu::always_inline]] inline v4d load_counts(const double* p, Isa) {
  return load4(p);
}
[[gnu::always_inline]] inline v4d load_counts(const uint16_t* p, baseline_isa) {
#if defined(__SSE2__)
  const __m128i words =
      _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  const __m128d low = _mm_cvtepi32_pd(words);
  const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(words, 0xee));
  return v4d{low[0], low[1], high[0], high[1]};
#else
  v4u16 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, v4d);
#endif
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] inline v4d load_counts(const uint16_t* p, avx2_isa) {
  const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return static_cast<v4d>(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(words)));
}
#endif

// How a row holds its counts: in 16 bits up to shift_size 65535, so that
// the rows in flight stay in the nearest caches, and as doubles beyond.
template <class End>
struct count_type {
  using type = double;
};
template <>
struct count_type<uint16_t> {
  using type = uint16_t;
};

constexpr int64_t kPad = 4;     // lanes before the halo's first column
constexpr int64_t kBlock = 36;  // counts in a block: 9 directions x 4 lanes

// Direction k + 1's count, stored at lane l of a row of counts.
template <class Count>
inline Count& count_at(Count* row, int64_t l, int k) {
  return row[(l >> 2) * kBlock + k * 4 + (l & 3)];
}

// Rows y - 1 (up), y and y + 1 (down) before a move, mass and counts; and
// with deaths row y's chances, lane l's at chances[chance_lane + l].
template <class Count>
struct rows_before {
  const double* up;
  const double* here;
  const double* down;
  const Count* up_counts;
  const Count* here_counts;
  const Count* down_counts;
  const double* chances = nullptr;
  int64_t chance_lane = 0;
};

// Where the row's mass is also counted: the box's lanes [lane, lane_end),
// lane l adding to visits[l - lane] (and its deaths to deaths[l - lane],
// unless null); blocks [first, end) lie wholly inside them.
struct counted_blocks {
  double* visits = nullptr;
  double* deaths = nullptr;
  int64_t lane = 0, lane_end = 0;
  int64_t first = 0, end = 0;
};

// Adds lanes [from, until) of the block at lane l of `values` to
// `to`[lane - lane0] (or, for the floor, stores them there).
template <pass_kind kKind>
[[gnu::always_inline]] inline void count_lanes(const v4d& values, int64_t l, int64_t from,
                                               int64_t until, double* to, int64_t lane0) {
  for (int64_t i = std::max(from, l); i < std::min(until, l + 4); ++i) {
    double& into = to[i - lane0];
    into = kKind == pass_kind::law ? into + values[i - l] : values[i - l];
  }
}

// Blocks [first, end) of row y after the move, into `to`: each lane's nine
// inflows mass x count, each product rounded, summed in pairs as
//   (((top + bottom) + (left + right)) + ((stay + rightTop) + (leftTop +
//   rightBottom))) + leftBottom,
// each addition rounded, so that the sums of a block overlap each other;
// then divided by shift_size, rounded once: the lane's arrivals, which are
// its visits. With deaths (kDeaths) the lane's chance p takes d = arrivals
// x p (rounded) of them, its deaths, and arrivals - d (rounded) go on.
template <pass_kind kKind, bool kDeaths, class Isa, class Count>
[[gnu::always_inline]] inline void sweep_blocks(const rows_before<Count>& rows,
                                                double* __restrict to, int64_t first, int64_t end,
                                                const counted_blocks& counted, double shift_size) {
  const double* __restrict up = rows.up;
  const double* __restrict here = rows.here;
  const double* __restrict down = rows.down;
  const v4d size = {shift_size, shift_size, shift_size, shift_size};
  for (int64_t block = first; block < end; ++block) {
    const int64_t l = block * 4;
    v4d mass;
    if constexpr (kKind == pass_kind::law) {
      const Count* u = rows.up_counts + block * kBlock;
      const Count* h = rows.here_counts + block * kBlock;
      const Count* d = rows.down_counts + block * kBlock;
      const v4d top = load4(down + l) * load_counts(d, Isa{});             // from below
      const v4d bottom = load4(up + l) * load_counts(u + 4, Isa{});        // from above
      const v4d left = load4(here + l + 1) * load_counts(h + 8, Isa{});    // from the right
      const v4d right = load4(here + l - 1) * load_counts(h + 12, Isa{});  // from the left
      const v4d stay = load4(here + l) * load_counts(h + 16, Isa{});
      const v4d right_top = load4(down + l - 1) * load_counts(d + 20, Isa{});   // from below left
      const v4d left_top = load4(down + l + 1) * load_counts(d + 24, Isa{});    // from below right
      const v4d right_bottom = load4(up + l - 1) * load_counts(u + 28, Isa{});  // from above left
      const v4d left_bottom = load4(up + l + 1) * load_counts(u + 32, Isa{});   // from above right
      const v4d sides = (top + bottom) + (left + right);
      const v4d rest = (stay + right_top) + (left_top + right_bottom);
      mass = ((sides + rest) + left_bottom) / size;
    } else {
      mass = load4(here + l);
    }
    v4d dead{};
    if constexpr (kDeaths) {
      dead = mass * load4(rows.chances + (rows.chance_lane + l));
      store4(to + l, mass - dead);
    } else {
      store4(to + l, mass);
    }
    if (block >= counted.first && block < counted.end) {
      double* visits = counted.visits + (l - counted.lane);
      store4(visits, kKind == pass_kind::law ? load4(visits) + mass : mass);
      if (kDeaths && counted.deaths != nullptr) {
        double* deaths = counted.deaths + (l - counted.lane);
        store4(deaths, load4(deaths) + dead);
      }
    } else if (l + 4 > counted.lane && l < counted.lane_end) {
      // A block partly in the box: its lanes there, one by one.
      count_lanes<kKind>(mass, l, counted.lane, counted.lane_end, counted.visits, counted.lane);
      if (kDeaths && counted.deaths != nullptr) {
        count_lanes<kKind>(dead, l, counted.lane, counted.lane_end, counted.deaths, counted.lane);
      }
    }
  }
}

// The same compiled for processors with AVX2, whose vectors hold four
// doubles: the same operations, so the same results, in half the
// instructions.
#if defined(__x86_64__)
template <pass_kind kKind, bool kDeaths, class Count>
[[gnu::target("avx2")]] void sweep_blocks_avx2(const rows_before<Count>& rows, double* to,
                                               int64_t first, int64_t end,
                                               const counted_blocks& counted, double shift_size) {
  sweep_blocks<kKind, kDeaths, avx2_isa>(rows, to, first, end, counted, shift_size);
}
#endif
template <pass_kind kKind, bool kDeaths, class Count>
void sweep_blocks_plain(const rows_before<Count>& rows, double* to, int64_t first, int64_t end,
                        const counted_blocks& counted, double shift_size) {
  sweep_blocks<kKind, kDeaths, baseline_isa>(rows, to, first, end, counted, shift_size);
}

template <class Count>
using sweep_function = void (*)(const rows_before<Count>&, double*, int64_t, int64_t,
                                const counted_blocks&, double);
// The floor copies the mass and never takes deaths.
template <class Count>
sweep_function<Count> sweep_for(pass_kind kind, bool deaths, bool allowed) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && allowed) {
    if (kind == pass_kind::floor) return sweep_blocks_avx2<pass_kind::floor, false, Count>;
    return deaths ? sweep_blocks_avx2<pass_kind::law, true, Count>
                  : sweep_blocks_avx2<pass_kind::law, false, Count>;
  }
#endif
  if (kind == pass_kind::floor) return sweep_blocks_plain<pass_kind::floor, false, Count>;
  return deaths ? sweep_blocks_plain<pass_kind::law, true, Count>
                : sweep_blocks_plain<pass_kind::law, false, Count>;
}

// The counts of `width` cells of a row of tables into a row of counts.
// Direction d's count is its run of the compact form: the end of run d
// less the end of run d - 1 (the ninth ends at shift_size).
template <class End, class Count>
void fill_counts(const cell_ends<End>* cells, int64_t width, int64_t shift_size, Count* row) {
  const auto size = static_cast<uint64_t>(shift_size);
  // What flows along the row from beyond its ends: nothing.
  for (const int k : {3, 5, 7}) count_at(row, kPad, k) = 0;
  for (const int k : {2, 6, 8}) count_at(row, kPad + width - 1, k) = 0;
  for (int64_t i = 0; i < width; ++i) {
    const End* end = cells[i].end;
    Count n[9];
    uint64_t before = 0;
    for (int k = 0; k < 9; ++k) {
      const uint64_t after = k < 8 ? static_cast<uint64_t>(end[k]) : size;
      n[k] = static_cast<Count>(after - before);
      before = after;
    }
    const int64_t l = kPad + i;
    count_at(row, l, 0) = n[0];      // top, to the row above
    count_at(row, l, 1) = n[1];      // bottom, to the row below
    count_at(row, l - 1, 2) = n[2];  // left
    count_at(row, l + 1, 3) = n[3];  // right
    count_at(row, l, 4) = n[4];      // stay
    count_at(row, l + 1, 5) = n[5];  // rightTop
    count_at(row, l - 1, 6) = n[6];  // leftTop
    count_at(row, l + 1, 7) = n[7];  // rightBottom
    count_at(row, l - 1, 8) = n[8];  // leftBottom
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

void* tile_scratch::reserve(std::size_t bytes) {
  if (size_ < bytes) {
    memory_.reset(new double[bytes / sizeof(double) + 9]());
    size_ = bytes;
  }
  const auto at = reinterpret_cast<std::uintptr_t>(memory_.get());
  return memory_.get() + (64 - at % 64) % 64 / sizeof(double);
}

template <class End>
void run_tile_pass(const pass_plan<End>& plan, const cell_box& box, pass_kind kind,
                   tile_scratch& scratch) {
  using Count = typename count_type<End>::type;
  const int64_t rows = plan.rows, columns = plan.columns;
  const int b = plan.moves;
  // The halo: what the first move reads.
  const int64_t x0 = std::max<int64_t>(box.c0 - b, 0), x1 = std::min(box.c1 + b, columns);
  const int64_t y0 = std::max<int64_t>(box.r0 - b, 0), y1 = std::min(box.r1 + b, rows);
  const int64_t width = x1 - x0;
  const int64_t stride = padded(width);  // of a row of mass; a row of counts has 9 x as many
  const int64_t count_rows = b + 2;
  const int64_t mass_rows = 3 * b + 3;
  auto* const levels = static_cast<double*>(
      scratch.reserve(static_cast<std::size_t>(stride) *
                      (mass_rows * sizeof(double) + count_rows * 9 * sizeof(Count))));
  double* const first_row = levels + 3 * b * stride;  // the frame's first row
  double* const last_row = first_row + stride;        // the frame's last row
  double* const result = last_row + stride;           // a row after the pass
  auto* const counts = reinterpret_cast<Count*>(result + stride);

  const auto count_row = [&](int64_t y) { return counts + (y - y0) % count_rows * 9 * stride; };
  // Moves 0 .. b - 1, three rows each.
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
  const bool deaths = kind == pass_kind::law && plan.mortality != nullptr;
  const sweep_function<Count> sweep = sweep_for<Count>(kind, deaths, plan.avx2);
  const auto shift_size = static_cast<double>(plan.shift_size);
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
      fill_counts(plan.tables + q * columns + x0, width, plan.shift_size, count_row(q));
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
      rows_before<Count> before{mass_row(s - 1, y - 1), mass_row(s - 1, y), mass_row(s - 1, y + 1),
                                count_row(y - 1),       count_row(y),       count_row(y + 1)};
      if (deaths) {
        // Read in place: the lanes swept lie on columns x0 to at most
        // two beyond the grid's last, which on an interior row y are
        // still cells of the grid (of the row below); such lanes are
        // read by no one.
        before.chances = plan.mortality + y * columns;
        before.chance_lane = x0 - kPad;
      }
      double* to = s < b ? level_row(s, y) : result;
      const bool in_box = y >= box.r0 && y < box.r1;
      counted_blocks counted;
      if (in_box) {
        counted.visits = plan.visits + y * columns + box.c0;  // lane va
        if (deaths && plan.deaths != nullptr) counted.deaths = plan.deaths + y * columns + box.c0;
        counted.lane = va;
        counted.lane_end = vb;
        counted.first = (va + 3) / 4;
        counted.end = vb / 4;
      }
      sweep(before, to, a / 4, (e + 3) / 4, counted, shift_size);
      if (s < b) {
        // The frame's columns, which the next move reads beside the row.
        if (x0 == 0) to[kPad] = plan.in[y * columns];
        if (x1 == columns) to[kPad + columns - 1 - x0] = plan.in[y * columns + columns - 1];
      }
      if (in_box && s == b) {
        std::memcpy(plan.out + y * columns + box.c0, to + va,
                    static_cast<std::size_t>(vb - va) * sizeof(double));
      }
    }
  }
}

template void run_tile_pass(const pass_plan<uint16_t>&, const cell_box&, pass_kind, tile_scratch&);
template void run_tile_pass(const pass_plan<uint32_t>&, const cell_box&, pass_kind, tile_scratch&);
template void run_tile_pass(const pass_plan<uint64_t>&, const cell_box&, pass_kind, tile_scratch&);
