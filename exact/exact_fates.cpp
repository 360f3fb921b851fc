// The exact propagation with mortality, a move at a time over the box of
// cells the mass can have reached, its rows in blocks on the pool's
// threads: each cell's value is read from the distribution before the move
// alone, so the blocks may run in any order.
#include "exact/exact_fates.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cell_tables.h"
#include "grid/layer_reader.h"
#include "movement/step_law.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

namespace {

std::string shortest_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// A double array of fresh pages, owned.
struct doubles {
  double* data = nullptr;
  std::size_t count = 0;
  doubles() = default;
  doubles(const doubles&) = delete;
  doubles& operator=(const doubles&) = delete;
  ~doubles() {
    if (data != nullptr) fresh_pages_free(data, count * sizeof(double));
  }
  bool allocate(int64_t n) {
    count = static_cast<std::size_t>(std::max<int64_t>(n, 1));
    data = static_cast<double*>(fresh_pages_allocate(count * sizeof(double)));
    return data != nullptr;
  }
};

// The slot counts of direction k + 1 (k = 0 to 8) of a cell's compact table.
template <class End>
inline double count_of(const cell_ends<End>& cell, int k, double shift) {
  const double end = k < 8 ? static_cast<double>(cell.end[k]) : shift;
  const double begin = k > 0 ? static_cast<double>(cell.end[k - 1]) : 0;
  return end - begin;
}

template <class End>
Status propagate_with(const density_study& study, const double* mortality,
                      const density_hooks& hooks, double* visits, double* final_distribution,
                      double* deaths) {
  const int64_t rows = study.rows, columns = study.columns, cells = rows * columns;
  const int64_t points = points_of_share(study);
  const int64_t moves = moves_of_point(study);
  const int64_t threads =
      std::min(study.threads > 0 ? study.threads : usable_cpus(), thread_limit());
  const auto shift = static_cast<double>(std::max<int64_t>(study.shift_size, 1));

  doubles before, after;
  if (!before.allocate(cells) || !after.allocate(cells)) {
    return Status::out_of_memory("no memory for the distributions of " + std::to_string(cells) +
                                 " cells");
  }
  std::fill(visits, visits + cells, 0.0);
  if (deaths != nullptr) std::fill(deaths, deaths + cells, 0.0);
  // The box of cells with mass, rows and columns [r0, r1) x [c0, c1).
  int64_t r0 = rows, r1 = 0, c0 = columns, c1 = 0;
  for (int64_t j = 0; j < points; ++j) {
    const start_position& start = study.starts[point_of_share(study, j)];
    const int64_t r = start.x + 1, c = start.y + 1;
    before.data[r * columns + c] += 1;
    r0 = std::min(r0, r), r1 = std::max(r1, r + 1);
    c0 = std::min(c0, c), c1 = std::max(c1, c + 1);
  }
  for (int64_t i = 0; i < cells; ++i) visits[i] = before.data[i];

  cell_table<End> table;
  if (moves > 0 && points > 0) {
    Status built = table.build(fitness_of(study), cells, columns, study.shift_size, threads,
                               hooks.fitness_done);
    if (!built.is_ok()) return built;
  } else if (hooks.fitness_done) {
    hooks.fitness_done(cells);
  }
  const cell_ends<End>* tables = table.data();
  const step_offsets steps = steps_for_width(columns);
  double* in = before.data;
  double* out = after.data;
  for (int64_t m = 1; m <= moves && points > 0; ++m) {
    if (hooks.stop && hooks.stop()) return Status::interrupted(std::string(kInterrupted));
    // The mass moves a cell at most, and never onto the frame.
    r0 = std::max<int64_t>(0, r0 - 1), r1 = std::min(rows, r1 + 1);
    c0 = std::max<int64_t>(0, c0 - 1), c1 = std::min(columns, c1 + 1);
    constexpr int64_t kRowsABlock = 8;
    const int64_t blocks = (r1 - r0 + kRowsABlock - 1) / kRowsABlock;
    const double work = static_cast<double>(r1 - r0) * static_cast<double>(c1 - c0);
    const int64_t used = work < 65536 ? 1 : std::max<int64_t>(1, std::min(threads, blocks));
    run_pieces(blocks, used, [&](int64_t block) {
      const int64_t end = std::min(r1, r0 + (block + 1) * kRowsABlock);
      for (int64_t r = r0 + block * kRowsABlock; r < end; ++r) {
        for (int64_t c = c0; c < c1; ++c) {
          const int64_t j = r * columns + c;
          double value = 0;
          if (r == 0 || c == 0 || r == rows - 1 || c == columns - 1) {
            value = in[j];  // the frame's mass stays
          } else {
            // Direction k + 1 flows into j from j - offset(k + 1).
            double t[9];
            for (int k = 0; k < 9; ++k) {
              const int64_t from = j - steps.by_passed[k];
              t[k] = in[from] * count_of(tables[from], k, shift);
            }
            const double sides = (t[0] + t[1]) + (t[2] + t[3]);
            const double rest = (t[4] + t[5]) + (t[6] + t[7]);
            value = ((sides + rest) + t[8]) / shift;
          }
          visits[j] += value;
          const double p = mortality[j];
          if (p != 0) {
            const double dead = value * p;
            if (deaths != nullptr) deaths[j] += dead;
            value -= dead;
          }
          out[j] = value;
        }
      }
    });
    std::swap(in, out);
    if (hooks.progress) {
      density_progress progress;
      progress.points_total = points;
      progress.points_done = m == moves ? points : 0;
      progress.moves_total = static_cast<uint64_t>(points) * static_cast<uint64_t>(moves);
      progress.moves_done = static_cast<uint64_t>(points) * static_cast<uint64_t>(m);
      hooks.progress(progress);
    }
  }
  if (final_distribution != nullptr) {
    std::memcpy(final_distribution, in, static_cast<std::size_t>(cells) * sizeof(double));
  }
  return Status::ok();
}

}  // namespace

Status propagate_exact_fates(const density_study& study, const double* mortality,
                             std::string_view mortality_name, const density_hooks& hooks,
                             double* visits, double* final_distribution, double* deaths) {
  Status status = check_study(study);
  if (!status.is_ok()) return status;
  const int64_t cells = study.rows * study.columns;
  if (cells > 0 && (mortality == nullptr || visits == nullptr)) {
    return Status::error("no room for the visits, or no chances of death");
  }
  for (int64_t i = 0; i < cells; ++i) {
    if (mortality[i] >= 0 && mortality[i] <= 1) continue;
    return Status::error(cell_place(mortality_name, i / study.columns, i % study.columns) +
                         chance_fault(shortest_text(mortality[i])));
  }
  if (hooks.stop && hooks.stop()) return Status::interrupted(std::string(kInterrupted));
  if (cells == 0) return Status::ok();
  switch (end_width_for(study.shift_size)) {
    case end_width::k16:
      return propagate_with<uint16_t>(study, mortality, hooks, visits, final_distribution, deaths);
    case end_width::k32:
      return propagate_with<uint32_t>(study, mortality, hooks, visits, final_distribution, deaths);
    case end_width::k64:
      return propagate_with<uint64_t>(study, mortality, hooks, visits, final_distribution, deaths);
  }
  return Status::ok();
}
