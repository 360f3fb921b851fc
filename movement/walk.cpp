// The walk phase. A fixed pool of worker threads, one per CPU in the
// process's affinity mask, takes point numbers from an atomic counter; a
// point runs from its reseed to the close of its file on one worker. One
// thread per point would exhaust threads and open files at 10^5 points.
#include "movement/walk.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "movement/generator.h"
#include "movement/progress.h"
#include "movement/shift_table.h"
#include "platform/crypto_random.h"
#include "platform/fatal.h"

namespace {

// "x,y\n" for cell index i: the interior coordinates, row then column.
// Returns the end of the text; 2 * 20 digits, 2 signs, ',' and '\n' fit.
char* format_position(char* out, int64_t i, int64_t w) {
  out = std::to_chars(out, out + 21, interior_row(i, w)).ptr;
  *out++ = ',';
  out = std::to_chars(out, out + 21, interior_column(i, w)).ptr;
  *out++ = '\n';
  return out;
}

// Whether a walker is inside a write, one flag per thread on its own cache
// line, and whether one of them is aborting: the abort waits for the writes
// in flight, so that no walker is stopped between a cut write and taking it
// back. A store and a load per move, on lines no other thread writes.
struct alignas(64) write_flag {
  std::atomic<bool> busy{false};
};
constexpr int kMaxWriters = 1 << 12;
write_flag writer_flags[kMaxWriters];
std::atomic<int> writers{0};
std::atomic<bool> aborting{false};
write_flag overflow_flag;  // for threads past kMaxWriters; the abort does not wait on it

write_flag& own_flag() {
  thread_local write_flag* flag = nullptr;
  if (flag == nullptr) {
    const int k = writers.fetch_add(1);
    flag = k < kMaxWriters ? &writer_flags[k] : &overflow_flag;
  }
  return *flag;
}

// One write() per line, straight to the file, so that the file holds every
// move taken so far. Only a short or interrupted write needs a second call.
// A write that fails takes back what part of its line got out, so that the
// file keeps whole lines only. Returns 0 or the errno of the failure.
int write_line(int fd, const char* line, std::size_t length, off_t* file_size) {
  write_flag& flag = own_flag();
  flag.busy.store(true);  // sequentially consistent: pairs with the abort's store and loads
  if (aborting.load()) {
    flag.busy.store(false);
    for (;;) pause();
  }
  const ssize_t written = ::write(fd, line, length);
  int error = 0;
  if (written != static_cast<ssize_t>(length)) {
    if (written >= 0) {
      error = write_all(fd, std::string_view(line + written, length - static_cast<std::size_t>(written)));
    } else if (errno == EINTR) {
      error = write_all(fd, std::string_view(line, length));
    } else {
      error = errno;
    }
  }
  if (error != 0) {
    (void)ftruncate(fd, *file_size);
  } else {
    *file_size += static_cast<off_t>(length);
  }
  flag.busy.store(false, std::memory_order_release);
  return error;
}

// The abort, from any worker. A progress line is cleared first so that the
// report starts a line of its own. A write that never returns (a trajectory
// file that is a FIFO nobody reads) must not hold the abort back for good, so
// the wait for writes in flight is bounded.
[[noreturn]] void abort_walk(const walk_options& options, const std::string& text) {
  aborting.store(true);
  own_flag().busy.store(false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const int n = std::min(writers.load(), kMaxWriters);
  for (int k = 0; k < n; ++k) {
    while (writer_flags[k].busy.load() && std::chrono::steady_clock::now() < deadline) {
      sched_yield();
    }
  }
  if (options.show_progress) erase_progress_line();
  abort_run(text);
}

int64_t usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // A mask wider than cpu_set_t: ask with a larger one.
  constexpr int kMaxCpus = 1 << 16;
  cpu_set_t* wide = CPU_ALLOC(kMaxCpus);
  const std::size_t bytes = CPU_ALLOC_SIZE(kMaxCpus);
  int64_t count = 1;
  if (wide != nullptr && sched_getaffinity(0, bytes, wide) == 0) {
    count = std::max(1, CPU_COUNT_S(bytes, wide));
  }
  CPU_FREE(wide);
  return count;
}

// A worker's count of moves, alone on its cache line: the worker writes it
// at every move, the progress line only reads it.
struct alignas(64) worker_moves {
  std::atomic<int64_t> count{0};
};

// What the workers share with the waiting driver thread.
struct walk_pool {
  std::atomic<int64_t> next_point{0};
  std::atomic<int64_t> points_finished{0};
  std::atomic<int64_t> workers_running{0};
  std::mutex mutex;
  std::condition_variable all_done;
  bool done = false;  // guarded by mutex
};

void workers_left(walk_pool& pool, int64_t how_many) {
  if (pool.workers_running.fetch_sub(how_many) != how_many) return;
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.done = true;
  pool.all_done.notify_all();
}

void run_worker(walk_pool& pool, const space_t& space, const std::vector<int64_t>& original_pos,
                const walk_options& options, std::atomic<int64_t>* moves_done) {
  for (;;) {
    const int64_t k = pool.next_point.fetch_add(1);
    if (k >= points_of_process(options)) break;
    const int64_t ids = options.first_point + k * options.point_stride;
    // With no moves the start index is never used.
    const int64_t start = options.num_of_move > 0 ? original_pos[ids] : 0;
    random_move(space, start, options.shift_size, ids, options, moves_done);
    pool.points_finished.fetch_add(1);
  }
  workers_left(pool, 1);
}

void show_progress_until_done(walk_pool& pool, const worker_moves* moves, int64_t workers,
                              const walk_options& options) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(pool.mutex);
  while (!pool.all_done.wait_for(lock, std::chrono::milliseconds(250), [&] { return pool.done; })) {
    progress_counts counts;
    counts.points_finished = pool.points_finished.load();
    counts.points_total = points_of_process(options);
    for (int64_t k = 0; k < workers; ++k) {
      counts.moves_done += static_cast<double>(moves[k].count.load(std::memory_order_relaxed));
    }
    counts.moves_total = static_cast<double>(points_of_process(options)) *
                         static_cast<double>(std::max<int64_t>(options.num_of_move, 0));
    counts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    draw_progress_line(progress_text(counts));
  }
  erase_progress_line();
}

}  // namespace

void random_move(const space_t& space, int64_t i, int64_t shift_size, int64_t ids,
                 const walk_options& options, std::atomic<int64_t>* moves_done) {
  uint64_t prime = 0;
  Status status = random_prime64(&prime);
  if (!status.is_ok()) abort_walk(options, status.message());
  reseed_shared_generator(static_cast<int64_t>(prime));

  char file_name[32] = {'p'};
  std::memcpy(std::to_chars(file_name + 1, file_name + 21, ids).ptr, ".txt", 5);
  const int fd = ::open(file_name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) abort_walk(options, path_error("open", file_name, errno));

  const int64_t w = options.colum;
  [[maybe_unused]] const auto cells = static_cast<int64_t>(space.size());
  const auto bound = static_cast<uint64_t>(shift_size);
  char line[48];
  off_t file_size = 0;
  for (int64_t move = 0; move < options.num_of_move; ++move) {
    // Probabilities only lead to non-zero cells, whose neighbours the
    // probabilities phase has checked to be inside the grid.
    assert(i >= 0 && i < cells && shift_size >= 1);
    const shift_table table = build_shift_table(space[i], shift_size);
    // One draw per move, even when every slot is a stay.
    const int d = direction_of_slot(table, static_cast<int64_t>(draw_below(bound)));
    i += direction_offset(d, w);
    const char* end = format_position(line, i, w);
    const int error = write_line(fd, line, static_cast<std::size_t>(end - line), &file_size);
    if (error != 0) abort_walk(options, path_error("write", file_name, error));
    if (moves_done != nullptr) {
      moves_done->store(moves_done->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
  }
  ::close(fd);  // close errors are not reported
}

int64_t points_of_process(const walk_options& options) {
  if (options.first_point >= options.num_of_point) return 0;
  return (options.num_of_point - options.first_point - 1) / options.point_stride + 1;
}

void move_points(const space_t& space, const std::vector<int64_t>& original_pos,
                 const walk_options& options) {
  const int64_t points = points_of_process(options);
  if (points <= 0) return;
  assert(static_cast<int64_t>(original_pos.size()) >= options.num_of_point);
  const int64_t workers = std::min(usable_cpus(), points);

  if (options.show_progress) begin_progress_line();
  walk_pool pool;
  pool.workers_running.store(workers);
  std::unique_ptr<worker_moves[]> moves(new worker_moves[static_cast<std::size_t>(workers)]);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  for (int64_t k = 0; k < workers; ++k) {
    std::atomic<int64_t>* counter = options.show_progress ? &moves[k].count : nullptr;
    try {
      threads.emplace_back(run_worker, std::ref(pool), std::cref(space), std::cref(original_pos),
                           std::cref(options), counter);
    } catch (const std::system_error& error) {
      // Fewer workers share the same points; with none, nothing can walk.
      if (threads.empty()) abort_run(std::string("starting a walk thread: ") + error.what());
      workers_left(pool, workers - k);
      break;
    }
  }
  if (options.show_progress) {
    show_progress_until_done(pool, moves.get(), static_cast<int64_t>(threads.size()), options);
  }
  for (std::thread& thread : threads) thread.join();
}
