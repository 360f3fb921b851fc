// Reading a 4000 x 4000 landscape of six-decimal values: the matrix reader
// against a bare baseline that reads the file, cuts it at spaces and line
// ends and std::from_chars every field into an exactly sized array of
// 80-byte cells, on one thread, once in plain 4 KiB pages and once with
// transparent huge pages requested. The reader runs on every CPU of the
// affinity mask (run under taskset to vary them) and on one thread. The
// matrix and probabilities phases together are timed against the same
// baseline followed by a one-thread pass of the same probabilities. After
// the runs it prints the speed ratios and the peak memory of one read
// (measured in a fresh child process) against the bound
// cells x 80 + file size + 64 MiB. Run in a Release build with -DRM_BENCH=ON:
//   bench/matrix_read_bench --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "grid/matrix_reader.h"
#include "movement/probabilities.h"
#include "platform/read_file.h"

namespace {

constexpr int kRows = 4000;
constexpr int kColumns = 4000;
constexpr std::size_t kCells = std::size_t{kRows} * kColumns;

std::string g_path;
std::size_t g_file_size = 0;

// Interior values with six decimals, the frame zeros.
std::string generate_landscape() {
  std::mt19937_64 random(20240611);
  std::uniform_int_distribution<int> micro(0, 999999);
  std::string text;
  text.reserve(kCells * 9);
  char field[32];
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (column != 0) text += ' ';
      bool frame = row == 0 || row == kRows - 1 || column == 0 || column == kColumns - 1;
      if (frame) {
        text += '0';
        continue;
      }
      double value = micro(random) / 1e6;
      auto [end, error] =
          std::to_chars(field, field + sizeof field, value, std::chars_format::fixed, 6);
      (void)error;
      text.append(field, end);
    }
    text += '\n';
  }
  return text;
}

void write_landscape() {
  char pattern[] = "/tmp/matrix_read_bench_XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) {
    std::perror("mkstemp");
    std::exit(1);
  }
  std::string text = generate_landscape();
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) {
      std::perror("write");
      std::exit(1);
    }
    done += static_cast<std::size_t>(wrote);
  }
  close(fd);
  g_path = pattern;
  g_file_size = text.size();
}

// The matrix phase alone, or with the probabilities phase after it.
void read_matrix_phases(benchmark::State& state, const parse_plan& plan, bool probabilities) {
  for (auto _ : state) {
    int fd = open(g_path.c_str(), O_RDONLY);
    auto space = std::make_unique<space_t>();
    int64_t width = 0;
    file_bytes bytes;
    Status status = read_file(fd, g_path, &bytes);
    if (status.is_ok()) status = parse_matrix(bytes.view(), g_path, space.get(), &width, plan);
    close(fd);
    if (status.is_ok() && probabilities) {
      status = initialize_probabilities(*space, width, g_path, plan.threads);
    }
    if (!status.is_ok() || space->size() != kCells || width != kColumns) {
      state.SkipWithError("read_matrix failed");
      break;
    }
    benchmark::DoNotOptimize(space->data());
    state.PauseTiming();
    space.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_file_size));
}

parse_plan one_thread_plan() { return parse_plan{}; }

void BM_read_matrix(benchmark::State& state) { read_matrix_phases(state, every_cpu_plan(), false); }
void BM_read_matrix_one_thread(benchmark::State& state) {
  read_matrix_phases(state, one_thread_plan(), false);
}
void BM_matrix_and_probabilities(benchmark::State& state) {
  read_matrix_phases(state, every_cpu_plan(), true);
}
void BM_matrix_and_probabilities_one_thread(benchmark::State& state) {
  read_matrix_phases(state, one_thread_plan(), true);
}

struct cell {
  double fitness;
  double p[9];
};
static_assert(sizeof(cell) == 80);

// Memory for the baseline: new[] in 4 KiB pages, or mmap with huge pages
// requested.
struct baseline_memory {
  bool huge;
  std::size_t bytes;
  void* data;

  baseline_memory(bool huge_pages, std::size_t size) : huge(huge_pages), bytes(size) {
    if (huge) {
      data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (data == MAP_FAILED) std::abort();
      madvise(data, bytes, MADV_HUGEPAGE);
    } else {
      data = new char[bytes];
    }
  }
  ~baseline_memory() {
    if (huge) {
      munmap(data, bytes);
    } else {
      delete[] static_cast<char*>(data);
    }
  }
};

// The probabilities of every cell inside the frame, on one thread, as plain
// as they come: the neighbours' fitness over their sum.
void baseline_probabilities(struct cell* cells);

void baseline(benchmark::State& state, bool huge, bool probabilities = false) {
  for (auto _ : state) {
    int fd = open(g_path.c_str(), O_RDONLY);
    struct stat info;
    fstat(fd, &info);
    auto size = static_cast<std::size_t>(info.st_size);
    auto buffer = std::make_unique<baseline_memory>(huge, size);
    auto* text = static_cast<char*>(buffer->data);
    std::size_t got = 0;
    while (got < size) {
      ssize_t n = read(fd, text + got, size - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    close(fd);
    auto cells_memory = std::make_unique<baseline_memory>(huge, kCells * sizeof(cell));
    auto* cells = static_cast<cell*>(cells_memory->data);
    const char* at = text;
    const char* end = text + got;
    std::size_t count = 0;
    while (at < end && count < kCells) {
      double value = 0;
      auto [stop, error] = std::from_chars(at, end, value);
      (void)error;
      cells[count++].fitness = value;
      at = stop + 1;  // the space or line end
    }
    if (count != kCells) {
      state.SkipWithError("baseline miscounted");
      break;
    }
    if (probabilities) baseline_probabilities(cells);
    benchmark::DoNotOptimize(cells);
    state.PauseTiming();
    cells_memory.reset();
    buffer.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g_file_size));
}

void baseline_probabilities(cell* cells) {
  constexpr std::ptrdiff_t w = kColumns;
  for (std::ptrdiff_t i = w + 1; i < static_cast<std::ptrdiff_t>(kCells) - w - 1; ++i) {
    const double self = cells[i].fitness;
    if (self == 0) continue;
    const double around[8] = {cells[i - w].fitness,     cells[i + w].fitness,
                              cells[i + 1].fitness,     cells[i - 1].fitness,
                              cells[i - w + 1].fitness, cells[i - w - 1].fitness,
                              cells[i + w + 1].fitness, cells[i + w - 1].fitness};
    double sum = self;
    for (double value : around) sum = sum + value;
    for (int k = 0; k < 8; ++k) cells[i].p[k] = around[k] / sum;
    cells[i].p[8] = self / sum;
  }
}

void BM_baseline_4k_pages(benchmark::State& state) { baseline(state, false); }
void BM_baseline_huge_pages(benchmark::State& state) { baseline(state, true); }
void BM_baseline_with_probabilities(benchmark::State& state) { baseline(state, true, true); }

// A read takes about a second and faulting in memory is noisy, so each is
// repeated; --benchmark_enable_random_interleaving=true spreads the noise
// of a busy machine over all three.
BENCHMARK(BM_baseline_4k_pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_baseline_huge_pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_read_matrix)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_read_matrix_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9);
BENCHMARK(BM_baseline_with_probabilities)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9);
BENCHMARK(BM_matrix_and_probabilities)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9);
BENCHMARK(BM_matrix_and_probabilities_one_thread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(9);

// Keeps each run's bytes per second for the ratios printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      auto found = run.counters.find("bytes_per_second");
      if (found == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration) {
        speed[name].push_back(found->second);
      } else if (run.aggregate_name == "median") {
        aggregate_median[name] = found->second;
      }
    }
  }
  // The median over the repetitions.
  double median(const std::string& name) {
    if (aggregate_median.count(name) != 0) return aggregate_median[name];
    std::vector<double>& values = speed[name];
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  }
  // The fastest repetition: the one that the machine disturbed least.
  double best(const std::string& name) {
    std::vector<double>& values = speed[name];
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  }
  std::map<std::string, std::vector<double>> speed;
  std::map<std::string, double> aggregate_median;
};

// One read in a fresh process, so that nothing of the benchmark counts.
int peak_rss_child(const char* path) {
  int fd = open(path, O_RDONLY);
  space_t space;
  int64_t width = 0;
  Status status = read_matrix(fd, path, &space, &width);
  return status.is_ok() && space.size() == kCells ? 0 : 1;
}

void report_peak_rss(const char* self) {
  pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", self, "--peak-rss-child", g_path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &wait_status, 0, &usage) != child || !WIFEXITED(wait_status) ||
      WEXITSTATUS(wait_status) != 0) {
    std::printf("peak RSS: the measuring child failed\n");
    return;
  }
  double peak = static_cast<double>(usage.ru_maxrss) * 1024;
  double bound = static_cast<double>(kCells * 80 + g_file_size) + 64.0 * (1 << 20);
  std::printf(
      "peak RSS of one read: %.1f MiB; bound cells x 80 + file + 64 MiB: %.1f MiB (%.3f of it)\n",
      peak / (1 << 20), bound / (1 << 20), peak / bound);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-rss-child") == 0) return peak_rss_child(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  write_landscape();
  std::printf("landscape: %d x %d cells, %.1f MB in %s\n", kRows, kColumns,
              static_cast<double>(g_file_size) / 1e6, g_path.c_str());
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* name, const char* against) {
    const double a = reporter.median(name), b = reporter.median(against);
    if (a > 0 && b > 0) std::printf("%-58s %.3f\n", what, a / b);
  };
  std::printf("speed ratios, medians of the repetitions:\n");
  ratio("read_matrix, every CPU / baseline (huge pages)", "BM_read_matrix",
        "BM_baseline_huge_pages");
  ratio("read_matrix, one thread / baseline (huge pages)", "BM_read_matrix_one_thread",
        "BM_baseline_huge_pages");
  ratio("read_matrix, every CPU / baseline (4 KiB pages)", "BM_read_matrix",
        "BM_baseline_4k_pages");
  ratio("baseline huge pages / 4 KiB pages", "BM_baseline_huge_pages", "BM_baseline_4k_pages");
  ratio("matrix + probabilities, every CPU / baseline + probabilities",
        "BM_matrix_and_probabilities", "BM_baseline_with_probabilities");
  ratio("matrix + probabilities, one thread / baseline + probabilities",
        "BM_matrix_and_probabilities_one_thread", "BM_baseline_with_probabilities");
  ratio("matrix + probabilities, every CPU / baseline, matrix only", "BM_matrix_and_probabilities",
        "BM_baseline_huge_pages");
  report_peak_rss(argv[0]);
  unlink(g_path.c_str());
  benchmark::Shutdown();
  return 0;
}
