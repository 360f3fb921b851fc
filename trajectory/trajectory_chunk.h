// One chunk of a trajectory file on its way through the reader: the bytes
// read, then what parsing found in them. Filling a chunk cuts it after its
// last line feed, so that it holds whole lines only; the partial line after
// the cut is carried to the next chunk of the same file.
//
// A chunk belongs to one thread at a time: the reading thread fills it, one
// worker parses it, the reading thread hands its positions on.
#ifndef RANDOM_MOVE_TRAJECTORY_TRAJECTORY_CHUNK_H_
#define RANDOM_MOVE_TRAJECTORY_TRAJECTORY_CHUNK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grid/grid_shape.h"
#include "trajectory/position_parser.h"

// Where a file's bytes come from: fills up to `room` bytes at `into` and
// returns the count, 0 at the end, or -1 with errno set.
using byte_source = std::function<long(char* into, std::size_t room)>;

// Positions as cell indices, as the reader hands them on.
using cell_batch = std::function<void(std::span<const int64_t>)>;

struct trajectory_chunk {
  // Room for `text_bytes` of text.
  explicit trajectory_chunk(std::size_t text_bytes);

  char* text() { return bytes.data() + kPositionsFront; }
  std::string_view lines_text() { return {text(), length}; }

  // Makes the chunk the next one of file `k`, with no bytes and no failure.
  void start(std::size_t k, const std::string& file_name, bool first_of_file,
             const cell_batch* unordered);

  std::vector<char> bytes;     // the text, kPositionsFront bytes in, then padding
  std::vector<int64_t> cells;  // room for one cell per line

  // Set when the chunk is filled.
  std::size_t file = 0;
  std::string name;
  bool first = false;      // the first chunk of its file
  std::size_t length = 0;  // whole lines to parse; they end in a line feed
  // How the file fails after these lines, if it does.
  enum class end_kind { kNone, kOpen, kRead, kLongLine } end = end_kind::kNone;
  int error_number = 0;
  std::string long_line;
  // Handed every batch of good positions by the worker that parses it.
  const cell_batch* any_order = nullptr;

  // Set when the chunk is parsed; `parsed` says it is, with release order.
  parsed_positions found;
  std::atomic<bool> parsed{false};
};

// Fills `piece` from `carry` (the partial line the chunk before it left)
// and then from `source`, up to `chunk_bytes` in all, and cuts it after its
// last line feed, leaving what follows in `carry`. A last line with no line
// feed at the end of the file gets one. Returns true when the file ends with
// this chunk: at its end, at a read failure, or at a partial line longer than
// `longest_line`, which no chunk could hold whole.
bool fill_chunk(trajectory_chunk* piece, const byte_source& source, std::size_t chunk_bytes,
                std::size_t longest_line, std::string* carry);

// Parses the chunk's lines against `shape` and, when all are good, hands
// their positions to its `any_order`.
void parse_chunk(trajectory_chunk* piece, grid_shape shape);

#endif  // RANDOM_MOVE_TRAJECTORY_TRAJECTORY_CHUNK_H_
