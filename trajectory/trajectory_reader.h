// Streaming reader of trajectory files: one "x,y" line per move, interior
// coordinates as decimal integers. Files are read in fixed-size chunks that
// worker threads parse while the next ones are read; the positions come back
// as batches of cell indices in file order, so memory never grows with the
// number of lines, whatever the length of the walk.
#ifndef RANDOM_MOVE_TRAJECTORY_TRAJECTORY_READER_H_
#define RANDOM_MOVE_TRAJECTORY_TRAJECTORY_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid_shape.h"
#include "trajectory/trajectory_chunk.h"

class chunk_queue;

// Called with a file's number before any of its positions.
using file_start = std::function<void(std::size_t file)>;

// Where the positions go: each cell_batch call is handed a batch of them as
// cell indices (x + 1) * columns + (y + 1). Any of the three may be left
// empty.
struct trajectory_sink {
  // On the calling thread, in file and line order.
  file_start on_file;
  cell_batch in_order;
  // On the worker threads, at the same time and in no order: for work that
  // does not care about order, such as counting, so that it runs in
  // parallel. A batch is handed here only when all of its lines are good.
  cell_batch any_order;
};

class trajectory_reader {
 public:
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  // No valid line comes near this length; a longer one is refused unread.
  static constexpr std::size_t kLongestLine = 256;

  // One per processor this process may use, at most 8; none on a single
  // processor. The calling thread reads while the workers parse.
  static unsigned default_workers();

  // `worker_threads` threads parse; with 0 the calling thread parses too.
  // `chunk_bytes` (at least 2 * kLongestLine) is the size of one chunk.
  explicit trajectory_reader(grid_shape shape, unsigned worker_threads = default_workers(),
                             std::size_t chunk_bytes = kChunkBytes);
  ~trajectory_reader();
  trajectory_reader(const trajectory_reader&) = delete;
  trajectory_reader& operator=(const trajectory_reader&) = delete;

  // Reads the files in order. The first failure in file and line order ends
  // the reading: a line that is not "x,y", a position off the grid, a file
  // that cannot be opened or read. Its message names the file and, but for
  // an open failure, the line. By then `any_order` may have seen batches
  // from beyond the failure.
  Status read_files(std::span<const std::string> paths, const trajectory_sink& sink);

  // Text in memory, handed over at most `piece_bytes` at a time, as a pipe
  // may deliver it.
  Status parse(std::string_view text, std::string_view path, const cell_batch& on_cells,
               std::size_t piece_bytes = SIZE_MAX);

 private:
  // Opens input number k: its name, and its bytes or the errno of the open.
  using opener = std::function<byte_source(std::size_t k, std::string* name, int* open_errno)>;

  Status run(std::size_t inputs, const opener& open_one, const trajectory_sink& sink);
  // Hands the positions of a parsed chunk to `sink`, or gives its failure;
  // `lines` counts the lines of its file handed on so far.
  Status finish(const trajectory_chunk& piece, long long* lines, const trajectory_sink& sink) const;

  grid_shape shape_;
  std::size_t chunk_bytes_;
  std::unique_ptr<chunk_queue> queue_;
};

#endif  // RANDOM_MOVE_TRAJECTORY_TRAJECTORY_READER_H_
