// The visit-density engine against its own floors, on the same landscape,
// starts and threads, in one process:
//   engine   count_visits, as random_move_density runs it
//   nocount  the same walk of the same groups, drawing and stepping, with
//            no count taken
//   nodraw   the same again with each slot taken from a counter instead of
//            the point's generator: only the table lookup and the step
// Each prints its moves per second of the walk alone (the tables are built
// once, before the clock starts, for the floors; count_visits builds its
// own, which is part of the engine's time and reported beside it).
//
//   density_floor MATRIX COORDS POINTS MOVES SHIFT THREADS [MODE...]
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/cell_tables.h"
#include "engine/density_engine.h"
#include "engine/point_stream.h"
#include "grid/coordinate_reader.h"
#include "grid/matrix_reader.h"
#include "platform/parallel.h"

namespace {

constexpr int kGroup = 32;

struct walker {
  point_words words;
  int64_t cell;
};

// The engine's group walk with the count left out (kDraw) or the draw
// too; `sink` keeps the compiler from dropping the walk.
template <bool kDraw>
uint64_t walk_floor(const cell_table<uint16_t>& table, const density_study& study, int64_t first,
                    int n) {
  const cell_ends<uint16_t>* tables = table.data();
  const step_offsets steps = steps_for_width(study.columns);
  const auto bound = static_cast<uint32_t>(study.shift_size);
  const uint32_t threshold = narrow_rejection_threshold(bound);
  walker group[kGroup];
  for (int g = 0; g < n; ++g) {
    group[g].words = point_words{stream_of_point(study.seed, first + g)};
    const start_position& s = study.starts[first + g];
    group[g].cell = (s.x + 1) * study.columns + s.y + 1;
  }
  uint64_t counter = 0;
  for (int64_t m = 0; m < study.num_of_move; ++m) {
    for (int g = 0; g < n; ++g) {
      walker& w = group[g];
      uint64_t r;
      if constexpr (kDraw) {
        r = draw_narrow_slot(w.words, bound, threshold);
      } else {
        counter += 0x9e3779b97f4a7c15;
        r = ((counter >> 32) * bound) >> 32;
      }
      const int64_t cell = w.cell + steps.by_passed[sums_passed(tables[w.cell], r)];
      w.cell = cell;
      __builtin_prefetch(tables + cell);
    }
  }
  uint64_t sink = 0;
  for (int g = 0; g < n; ++g) sink += static_cast<uint64_t>(group[g].cell);
  return sink;
}

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: %s MATRIX COORDS POINTS MOVES SHIFT THREADS [engine|nocount|nodraw...]\n",
                 argv[0]);
    return 2;
  }
  fitness_values values;
  int64_t width = 0;
  const int matrix_fd = open(argv[1], O_RDONLY);
  Status status = read_matrix_values(matrix_fd, argv[1], &values, &width);
  std::vector<int64_t> original_pos;
  std::vector<start_position> starts;
  const int starts_fd = open(argv[2], O_RDONLY);
  if (status.is_ok()) status = read_coordinate(starts_fd, argv[2], width, &original_pos, &starts);
  if (!status.is_ok()) {
    std::fprintf(stderr, "%s\n", status.message().c_str());
    return 1;
  }
  density_study study = study_of(values.data(), shape_of_cells(values.size(), width), starts);
  study.num_of_point = std::atoll(argv[3]);
  study.num_of_move = std::atoll(argv[4]);
  study.shift_size = std::atoll(argv[5]);
  study.threads = std::atoll(argv[6]);
  study.seed = 1;
  const int64_t threads = study.threads > 0 ? study.threads : usable_cpus();
  const double moves =
      static_cast<double>(study.num_of_point) * static_cast<double>(study.num_of_move);

  std::vector<std::string> modes;
  for (int k = 7; k < argc; ++k) modes.push_back(argv[k]);
  if (modes.empty()) modes = {"engine", "nocount", "nodraw"};
  for (const std::string& mode : modes) {
    if (mode == "engine") {
      std::vector<uint64_t> visits(values.size());
      const auto begin = std::chrono::steady_clock::now();
      status = count_visits(study, {}, visits.data());
      const double seconds = seconds_since(begin);
      if (!status.is_ok()) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        return 1;
      }
      std::printf("engine  %.4g moves/s (%.3f s, tables and counts' sum included)\n",
                  moves / seconds, seconds);
      continue;
    }
    cell_table<uint16_t> table;
    status = table.build(values.data(), static_cast<int64_t>(values.size()), width,
                         study.shift_size, threads);
    if (!status.is_ok()) {
      std::fprintf(stderr, "%s\n", status.message().c_str());
      return 1;
    }
    const int64_t groups = (study.num_of_point + kGroup - 1) / kGroup;
    std::atomic<uint64_t> sink{0};
    const bool draw = mode == "nocount";
    const auto begin = std::chrono::steady_clock::now();
    run_pieces(groups, threads, [&](int64_t k) {
      const int n = static_cast<int>(std::min<int64_t>(kGroup, study.num_of_point - k * kGroup));
      sink += draw ? walk_floor<true>(table, study, k * kGroup, n)
                   : walk_floor<false>(table, study, k * kGroup, n);
    });
    const double seconds = seconds_since(begin);
    std::printf("%-7s %.4g moves/s (%.3f s; %llu)\n", mode.c_str(), moves / seconds, seconds,
                static_cast<unsigned long long>(sink.load() % 10));
  }
  return 0;
}
