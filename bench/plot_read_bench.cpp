// Reading a trajectory file of 10^7 lines, parsed, checked against the grid
// and counted into the visit density, against merely read()ing the same
// bytes into a buffer of the same size. Prints the ratio of the two speeds
// measured in this run; the goal is at least a quarter.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "trajectory/density.h"
#include "trajectory/trajectory_reader.h"

namespace {

constexpr int64_t kLines = 10'000'000;
constexpr grid_shape kGrid = {4002, 4002};

std::string& file_path() {
  static std::string path;
  return path;
}

// A walk of single steps over the interior, written as random_move writes.
void write_walk(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::mt19937_64 random(42);
  int64_t x = 2000, y = 2000;
  char line[64];
  for (int64_t i = 0; i < kLines; ++i) {
    const uint64_t draw = random();
    x = std::clamp<int64_t>(x + int64_t(draw % 3) - 1, 0, kGrid.rows - 3);
    y = std::clamp<int64_t>(y + int64_t(draw / 3 % 3) - 1, 0, kGrid.columns - 3);
    const int length = std::snprintf(line, sizeof line, "%lld,%lld\n", (long long)x, (long long)y);
    std::fwrite(line, 1, std::size_t(length), file);
  }
  std::fclose(file);
}

int64_t file_size(int fd) { return int64_t(lseek(fd, 0, SEEK_END)); }

int64_t file_bytes() {
  const int fd = open(file_path().c_str(), O_RDONLY);
  const int64_t size = file_size(fd);
  close(fd);
  return size;
}

void BM_plain_read(benchmark::State& state) {
  std::vector<char> buffer(trajectory_reader::kChunkBytes);
  int64_t bytes = 0;
  for (auto _ : state) {
    const int fd = open(file_path().c_str(), O_RDONLY);
    bytes += file_size(fd);
    lseek(fd, 0, SEEK_SET);
    while (read(fd, buffer.data(), buffer.size()) > 0) benchmark::ClobberMemory();
    close(fd);
  }
  state.SetBytesProcessed(bytes);
}

// As random_move_plot reads: parsed and checked by the workers, which also
// count the visits. The argument is the number of workers: the default for
// this machine, and none, as on a machine of two processors.
void BM_trajectory_read(benchmark::State& state) {
  trajectory_reader reader(kGrid, unsigned(state.range(0)));
  visit_density density(kGrid);
  trajectory_sink sink;
  sink.any_order = [&density](std::span<const int64_t> cells) { density.add_concurrently(cells); };
  const std::string paths[] = {file_path()};
  for (auto _ : state) {
    Status status = reader.read_files(paths, sink);
    if (!status.is_ok()) state.SkipWithError(status.message().c_str());
  }
  benchmark::DoNotOptimize(density.counts.data());
  state.SetBytesProcessed(int64_t(state.iterations()) * file_bytes());
}

// Parsed and checked only, to tell the counting's share apart.
void BM_trajectory_parse_only(benchmark::State& state) {
  trajectory_reader reader(kGrid);
  const std::string paths[] = {file_path()};
  for (auto _ : state) {
    Status status = reader.read_files(paths, trajectory_sink{});
    if (!status.is_ok()) state.SkipWithError(status.message().c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * file_bytes());
}

BENCHMARK(BM_plain_read)->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trajectory_read)
    ->Arg(trajectory_reader::default_workers())
    ->Arg(0)
    ->UseRealTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trajectory_parse_only)->UseRealTime()->Repetitions(5)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's speed to print the ratio at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto speed = run.counters.find("bytes_per_second");
      // Each benchmark runs five times; the median of them stands for it.
      if (speed != run.counters.end() && !run.error_occurred && run.aggregate_name == "median") {
        speeds.emplace_back(run.benchmark_name(), speed->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::vector<std::pair<std::string, double>> speeds;  // in the order run
};

}  // namespace

int main(int argc, char** argv) {
  file_path() = "/tmp/rm_plot_read_bench_" + std::to_string(getpid()) + ".txt";
  write_walk(file_path());
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::remove(file_path().c_str());
  double plain = 0;
  for (const auto& [name, speed] : reporter.speeds) {
    if (name.starts_with("BM_plain_read")) plain = speed;
  }
  for (const auto& [name, speed] : reporter.speeds) {
    if (plain > 0 && name.starts_with("BM_trajectory")) {
      // Said outright, so that a figure below the goal is read as a slow
      // reader, not as a benchmark that failed to run.
      const double ratio = speed / plain;
      std::printf("%s / plain read speed: %.3f (goal at least 0.25: %s)\n", name.c_str(), ratio,
                  ratio >= 0.25 ? "met" : "NOT met");
    }
  }
  benchmark::Shutdown();
  return 0;
}
