// The walk phase. One worker per CPU in the process's affinity mask, each on
// a thread of the process's pool, takes point numbers from an atomic counter; a
// point runs from its reseed to the close of its file on one worker. One
// thread per point would exhaust threads and open files at 10^5 points.
// Each line is written by the walk's write protocol (write_protocol.h), which
// keeps whole lines in every file when the run aborts.
#include "movement/walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/path_error.h"
#include "grid/trajectory_format.h"
#include "movement/generator.h"
#include "movement/progress.h"
#include "movement/shift_table.h"
#include "movement/write_protocol.h"
#include "platform/asymmetric_fence.h"
#include "platform/crypto_random.h"
#include "platform/fatal.h"
#include "platform/parallel.h"
#include "platform/work_watch.h"

namespace {

// Where a walker stands: its cell index and that index's full row and
// column, kept by the steps themselves so that no move divides. A step
// changes the column by at most one, so a column that leaves [0, w) has
// crossed a row end, as the flat index arithmetic does.
struct walker_position {
  int64_t index;
  int64_t row;
  int64_t column;
};

// The row and column change of every direction, two bits each (the change
// plus one) at bit 2 * d, so that a step reads no table from memory.
constexpr uint32_t pack_changes(const int (&changes)[kDirections + 1]) {
  uint32_t packed = 0;
  for (int d = 1; d <= kDirections; ++d) packed |= static_cast<uint32_t>(changes[d] + 1) << (2 * d);
  return packed;
}
//                                            top bottom left right stay rT lT rB lB
constexpr uint32_t kRowChanges = pack_changes({0, -1, 1, 0, 0, 0, -1, -1, 1, 1});
constexpr uint32_t kColumnChanges = pack_changes({0, 0, 0, -1, 1, 0, 1, -1, 1, -1});

inline int change_of(uint32_t packed, int d) {
  return static_cast<int>((packed >> (2 * d)) & 3) - 1;
}

inline void take_step(walker_position& at, int d, int64_t w) {
  const int row = change_of(kRowChanges, d);
  const int column = change_of(kColumnChanges, d);
  assert(row * w + column == direction_offset(d, w));
  at.index += row * w + column;
  at.row += row;
  at.column += column;
  if (at.column < 0) {
    at.column += w;
    --at.row;
  } else if (at.column >= w) {
    at.column -= w;
    ++at.row;
  }
}

// The protocol every trajectory line is written by (movement/write_protocol.h).
constinit write_protocol walk_writes;

// The abort, from any worker. A progress line is cleared first so that the
// report starts a line of its own. A write that never returns (a trajectory
// file that is a FIFO nobody reads) must not hold the abort back for good, so
// the wait for writes in flight is bounded.
[[noreturn]] void abort_walk(const walk_options& options, const std::string& text) {
  walk_writes.stop_writes(std::chrono::seconds(2));
  if (options.show_progress) erase_progress_line();
  abort_run(text);
}

// A worker's count of moves, alone on its cache line: the worker writes it
// at every move, the progress line only reads it.
struct alignas(64) worker_moves {
  std::atomic<int64_t> count{0};
};

// What the workers share with the thread that draws the progress line.
struct walk_pool {
  std::atomic<int64_t> next_point{0};
  std::atomic<int64_t> points_finished{0};
};

void run_worker(walk_pool& pool, const space_t& space, const std::vector<int64_t>& original_pos,
                const walk_options& options, std::atomic<int64_t>* moves_done) {
  const int64_t points = points_of_share(options);
  for (;;) {
    const int64_t k = pool.next_point.fetch_add(1);
    if (k >= points) break;
    const int64_t ids = point_of_share(options, k);
    // With no moves the start index is never used.
    const int64_t start = options.num_of_move > 0 ? original_pos[ids] : 0;
    random_move(space, start, options.shift_size, ids, options, moves_done);
    pool.points_finished.fetch_add(1);
  }
}

// One redraw of the progress line, from the watching thread.
void draw_progress(const walk_pool& pool, const worker_moves* moves, int64_t workers,
                   const walk_options& options, std::chrono::steady_clock::time_point start) {
  progress_counts counts;
  counts.points_finished = pool.points_finished.load();
  counts.points_total = points_of_share(options);
  for (int64_t k = 0; k < workers; ++k) {
    counts.moves_done += static_cast<double>(moves[k].count.load(std::memory_order_relaxed));
  }
  counts.moves_total = static_cast<double>(points_of_share(options)) *
                       static_cast<double>(std::max<int64_t>(options.num_of_move, 0));
  counts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  draw_progress_line(progress_text(counts));
}

}  // namespace

void random_move(const space_t& space, int64_t i, int64_t shift_size, int64_t ids,
                 const walk_options& options, std::atomic<int64_t>* moves_done) {
  uint64_t prime = 0;
  Status status = random_prime64(&prime);
  if (!status.is_ok()) abort_walk(options, status.message());
  // The walker's own block of the shared sequence, in its frame rather than
  // in thread-local storage.
  draw_block draws;
  reseed_shared_generator(static_cast<int64_t>(prime), &draws);

  char file_name[kTrajectoryNameSize];
  put_trajectory_name(file_name, ids);
  const int fd = ::open(file_name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) abort_walk(options, path_error("open", file_name, errno));

  const int64_t w = options.colum;
  [[maybe_unused]] const auto cells = static_cast<int64_t>(space.size());
  const auto bound = static_cast<uint64_t>(shift_size);
  write_protocol::sequence& sequence = walk_writes.own_sequence();
  // With moves to take, the start is a cell of the grid, so i >= 0 and w >= 1.
  walker_position at{i, options.num_of_move > 0 ? i / w : 0, options.num_of_move > 0 ? i % w : 0};
  char line[kPositionLineSize];
  off_t file_size = 0;
  // Held here, not reread through `space` and `options` after every write's
  // system call.
  const dot_t* const cells_first = space.data();
  const int64_t moves = options.num_of_move;
  for (int64_t move = 0; move < moves; ++move) {
    // Probabilities only lead to non-zero cells, whose neighbours the
    // probabilities phase has checked to be inside the grid.
    assert(at.index >= 0 && at.index < cells && shift_size >= 1);
    assert(at.row == at.index / w && at.column == at.index % w);
    // One draw per move, even when every slot is a stay.
    const auto r = static_cast<int64_t>(draw_below(bound, &draws));
    const int d = direction_of_draw(cells_first[at.index], shift_size, r);
    take_step(at, d, w);
    // The next move reads this cell; fetched while the write's system call
    // runs, it is at hand when the call returns.
    const char* next_cell = reinterpret_cast<const char*>(cells_first + at.index);
    __builtin_prefetch(next_cell);
    __builtin_prefetch(next_cell + sizeof(dot_t) - 1);
    const char* end = put_position_line(line, at.row, at.column);
    const int error = walk_writes.write_line(sequence, fd, line,
                                             static_cast<std::size_t>(end - line), &file_size);
    if (error != 0) abort_walk(options, path_error("write", file_name, error));
    if (moves_done != nullptr) {
      moves_done->store(moves_done->load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
  }
  ::close(fd);  // close errors are not reported
}

void move_points(const space_t& space, const std::vector<int64_t>& original_pos,
                 const walk_options& options) {
  const int64_t points = points_of_share(options);
  if (points <= 0) return;
  assert(static_cast<int64_t>(original_pos.size()) >= options.num_of_point);
  const int64_t workers = std::min(usable_cpus(), points);

  enable_asymmetric_fence();
  walk_pool pool;
  std::unique_ptr<worker_moves[]> moves(new worker_moves[static_cast<std::size_t>(workers)]);
  auto work = [&](int64_t k) {
    std::atomic<int64_t>* counter = options.show_progress ? &moves[k].count : nullptr;
    run_worker(pool, space, original_pos, options, counter);
  };
  if (!options.show_progress) return run_pieces(workers, workers, work);
  begin_progress_line();
  const auto start = std::chrono::steady_clock::now();
  run_pieces_watched(workers, work, std::chrono::milliseconds(250),
                     [&] { draw_progress(pool, moves.get(), workers, options, start); });
  erase_progress_line();
}
