// The walk against its floor, in one run: a walk of P points x M moves on a
// 1000 x 1000 landscape beside a pool that only creates the same files and
// writes equally long lines (write_floor.h), through write() and through
// the walk's own inline system call; and the reseed's prime beside
// creating a file. Run under taskset to vary the number of CPUs: both the
// walk and the floor use one thread per CPU of the affinity mask. On a busy
// machine, interleave their runs, for instance with
// taskset -c 0-1 walk_bench --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/write_floor.h"
#include "movement/probabilities.h"
#include "movement/walk.h"
#include "platform/crypto_random.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kSide = 1000;
constexpr int64_t kShiftSize = 1000;
// Interior coordinates of a 1000 x 1000 landscape are mostly "ddd,ddd\n".
constexpr std::size_t kLineLength = 8;

// A working directory of its own for the files of one benchmark.
class scratch_dir {
 public:
  scratch_dir() : old_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "walk_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    dir_ = pattern;
    fs::current_path(dir_);
  }
  ~scratch_dir() {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }

 private:
  fs::path old_, dir_;
};

struct landscape {
  space_t space;
  int64_t colum = kSide + 2;
  std::vector<int64_t> starts;
};

const landscape& hills() {
  static const landscape* made = [] {
    auto* l = new landscape;
    l->space.resize(static_cast<std::size_t>(l->colum * l->colum));
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> fitness(0.001, 1.0);
    for (int64_t x = 1; x <= kSide; ++x) {
      for (int64_t y = 1; y <= kSide; ++y) l->space[x * l->colum + y].fitness = fitness(rng);
    }
    if (!initialize_probabilities(l->space, l->colum, "hills").is_ok()) std::abort();
    std::uniform_int_distribution<int64_t> coordinate(1, kSide);
    for (int k = 0; k < 100000; ++k)
      l->starts.push_back(coordinate(rng) * l->colum + coordinate(rng));
    return l;
  }();
  return *made;
}

void set_rate(benchmark::State& state, int64_t points, int64_t moves) {
  state.counters["moves/s"] = benchmark::Counter(
      static_cast<double>(points * moves) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["cpus"] = static_cast<double>(affinity_cpus());
}

void BM_Walk(benchmark::State& state) {
  const landscape& l = hills();
  walk_options options;
  options.num_of_point = state.range(0);
  options.num_of_move = state.range(1);
  options.shift_size = kShiftSize;
  options.colum = l.colum;
  for (auto _ : state) {
    auto dir = std::make_unique<scratch_dir>();
    move_points(l.space, l.starts, options);
    state.PauseTiming();  // removing the files is no part of the walk
    dir.reset();
    state.ResumeTiming();
  }
  set_rate(state, state.range(0), state.range(1));
}

void write_floor_benchmark(benchmark::State& state, bool inline_call) {
  for (auto _ : state) {
    auto dir = std::make_unique<scratch_dir>();
    write_floor(state.range(0), state.range(1), kLineLength, inline_call);
    state.PauseTiming();
    dir.reset();
    state.ResumeTiming();
  }
  set_rate(state, state.range(0), state.range(1));
}

void BM_WriteFloor(benchmark::State& state) { write_floor_benchmark(state, false); }
void BM_WriteFloorInline(benchmark::State& state) { write_floor_benchmark(state, true); }

// Long walks, then many short ones: per-move cost, then per-point cost.
BENCHMARK(BM_Walk)
    ->Args({15, 1000000})
    ->Args({100000, 10})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFloor)
    ->Args({15, 1000000})
    ->Args({100000, 10})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFloorInline)
    ->Args({15, 1000000})
    ->Args({100000, 10})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_RandomPrime64(benchmark::State& state) {
  uint64_t prime = 0;
  for (auto _ : state) {
    if (!random_prime64(&prime).is_ok()) std::abort();
    benchmark::DoNotOptimize(prime);
  }
}
BENCHMARK(BM_RandomPrime64)->Unit(benchmark::kMicrosecond);

void BM_IsPrime64OfAPrime(benchmark::State& state) {
  uint64_t n = 18446744073709551557u;
  for (auto _ : state) {
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(is_prime64(n));
  }
}
BENCHMARK(BM_IsPrime64OfAPrime)->Unit(benchmark::kMicrosecond);

// A new file each time, as a walk's points create theirs.
void BM_CreateFile(benchmark::State& state) {
  scratch_dir dir;
  int64_t ids = 0;
  for (auto _ : state) {
    std::string name = "p";
    name += std::to_string(ids++);
    name += ".txt";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) std::abort();
    close(fd);
  }
}
BENCHMARK(BM_CreateFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
