// The exact engine against its own floors, on the same landscape, starts
// and threads, in one process, each as cell-moves per second (the
// landscape's interior cells times the moves):
//   engine  propagate_exact with the final distribution, as the program
//           runs it (its tables built inside the time)
//   deaths  the same with mortality (propagate_exact_fates): a chance of
//           death of 0.001 on every cell, and the deaths kept
//   dying   the same without keeping the deaths
//   floor   the same passes over the same tiles with each cell copied
//           instead of computed: the sweep's memory traffic and loops
//   plain   the engine with one move a pass: a pass over the grid a move,
//           as without blocking
//   stream  a copy of the bytes the engine's passes move through memory
//           (per pass and cell: the table, 16 bytes; the distribution
//           read, 8, and written, 8; the visits read and written, 16) on
//           the same threads, as many times as there are passes
//   stream1 the same copy once a move: the floor of a pass over the grid
//           a move
//
//   exact_floor MATRIX COORDS POINTS MOVES SHIFT THREADS [MODE...] [KNOB=N...]
//
// The knobs set the engine's tuning (exact/exact_tuning.h) for every mode:
// moves_per_pass, tile_rows, tile_columns, avx2 (0: without).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/density_engine.h"
#include "exact/exact_engine.h"
#include "exact/exact_fates.h"
#include "exact/exact_tuning.h"
#include "grid/coordinate_reader.h"
#include "grid/matrix_reader.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Copies `bytes` from one array to the other `times` times on `threads`
// threads, in blocks of 1 MiB.
void stream_copy(char* to, const char* from, std::size_t bytes, int64_t times, int64_t threads) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const auto blocks = static_cast<int64_t>((bytes + kBlock - 1) / kBlock);
  for (int64_t t = 0; t < times; ++t) {
    run_pieces(blocks, threads, [&](int64_t k) {
      const std::size_t at = static_cast<std::size_t>(k) * kBlock;
      std::memcpy(to + at, from + at, std::min(kBlock, bytes - at));
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: %s MATRIX COORDS POINTS MOVES SHIFT THREADS "
                 "[engine|deaths|dying|floor|plain|stream|stream1...]\n",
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
  density_study study;
  study.fitness = values.data();
  study.columns = width;
  study.rows = static_cast<int64_t>(values.size()) / width;
  study.starts = starts.data();
  study.start_count = static_cast<int64_t>(starts.size());
  study.num_of_point = std::atoll(argv[3]);
  study.num_of_move = std::atoll(argv[4]);
  study.shift_size = std::atoll(argv[5]);
  study.threads = std::atoll(argv[6]);
  const int64_t threads = study.threads > 0 ? study.threads : usable_cpus();
  const double cell_moves = static_cast<double>(study.rows - 2) *
                            static_cast<double>(study.columns - 2) *
                            static_cast<double>(study.num_of_move);
  const auto cells = static_cast<std::size_t>(study.rows * study.columns);

  std::vector<std::string> modes;
  exact_tuning& tuning = exact_engine_tuning();
  for (int k = 7; k < argc; ++k) {
    const std::string word = argv[k];
    const auto equals = word.find('=');
    if (equals == std::string::npos) {
      modes.push_back(word);
      continue;
    }
    const std::string knob = word.substr(0, equals);
    const long long value = std::atoll(word.c_str() + equals + 1);
    if (knob == "moves_per_pass") {
      tuning.moves_per_pass = static_cast<int>(value);
    } else if (knob == "tile_rows") {
      tuning.tile_rows = value;
    } else if (knob == "tile_columns") {
      tuning.tile_columns = value;
    } else if (knob == "avx2") {
      tuning.avx2 = value != 0;
    } else {
      std::fprintf(stderr, "unknown knob %s\n", knob.c_str());
      return 2;
    }
  }
  if (modes.empty()) modes = {"engine", "deaths", "floor", "plain", "stream", "stream1"};
  std::vector<double> visits(cells), final(cells), deaths, mortality;
  const exact_tuning chosen = tuning;
  const int per_pass = tuning.moves_per_pass > 0 ? tuning.moves_per_pass : kExactMovesPerPass;
  for (const std::string& mode : modes) {
    double seconds = 0;
    if (mode == "stream" || mode == "stream1") {
      const std::size_t bytes = cells * 24;
      auto* from = static_cast<char*>(fresh_pages_allocate(bytes));
      auto* to = static_cast<char*>(fresh_pages_allocate(bytes));
      std::memset(from, 1, bytes);
      std::memset(to, 2, bytes);
      const int64_t times =
          mode == "stream" ? (study.num_of_move + per_pass - 1) / per_pass : study.num_of_move;
      const auto begin = std::chrono::steady_clock::now();
      stream_copy(to, from, bytes, times, threads);
      seconds = seconds_since(begin);
      fresh_pages_free(from, bytes);
      fresh_pages_free(to, bytes);
    } else {
      tuning = chosen;
      if (mode == "floor") tuning.kind = pass_kind::floor;
      if (mode == "plain") tuning.moves_per_pass = 1;
      const bool dying = mode == "deaths" || mode == "dying";
      if (dying && mortality.empty()) {
        mortality.assign(cells, 0.001);
        deaths.resize(cells);
      }
      const auto begin = std::chrono::steady_clock::now();
      status = dying
                   ? propagate_exact_fates(study, mortality.data(), "mortality", {}, visits.data(),
                                           final.data(), mode == "deaths" ? deaths.data() : nullptr)
                   : propagate_exact(study, {}, visits.data(), final.data());
      seconds = seconds_since(begin);
      if (!status.is_ok()) {
        std::fprintf(stderr, "%s\n", status.message().c_str());
        return 1;
      }
    }
    std::printf("%-7s %.4g cell-moves/s (%.3f s)\n", mode.c_str(), cell_moves / seconds, seconds);
  }
  return 0;
}
