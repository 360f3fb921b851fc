/*
 * Cuts a stream of bytes into chunks of whole lines and parses each chunk. start resets a chunk
 * for its file, fill_chunk loads it behind the carried partial line, and parse_chunk turns its
 * lines into cell indices. The carry links the chunks of one file, so they must be filled in file
 * order, while parsing needs only the chunk itself.
 */
#include "trajectory/trajectory_chunk.h"

#include <cerrno>
#include <cstring>

trajectory_chunk::trajectory_chunk(std::size_t text_bytes)
    // One byte for a line feed after a last line that lacks it. Every line
    // takes at least four bytes, "0,0\n".
    : bytes(kPositionsFront + text_bytes + 1 + kPositionsPadding), cells(text_bytes / 4 + 2) {}

void trajectory_chunk::start(std::size_t k, const std::string& file_name, bool first_of_file,
                             const cell_batch* unordered) {
  file = k;
  name = file_name;
  first = first_of_file;
  any_order = unordered;
  length = 0;
  end = end_kind::kNone;
}

bool fill_chunk(trajectory_chunk* piece, const byte_source& source, std::size_t chunk_bytes,
                std::size_t longest_line, std::string* carry) {
  char* const bytes = piece->text();
  std::memcpy(bytes, carry->data(), carry->size());
  std::size_t have = carry->size();
  bool at_end = false;
  int read_errno = 0;
  // The carry must be shorter than chunk_bytes, or nothing is read and the file never advances.
  while (have < chunk_bytes) {
    const long got = source(bytes + have, chunk_bytes - have);
    if (got < 0) {
      read_errno = errno;
      break;
    }
    if (got == 0) {
      at_end = true;
      break;
    }
    have += std::size_t(got);
  }
  // If a file ends in "1,2" with no line feed, the added one lets the cut below keep that line and
  // leaves the carry empty.
  if (at_end && have > 0 && bytes[have - 1] != '\n') bytes[have++] = '\n';
  const void* last = have > 0 ? memrchr(bytes, '\n', have) : nullptr;
  const std::size_t whole =
      last == nullptr ? 0 : std::size_t(static_cast<const char*>(last) - bytes) + 1;
  piece->length = whole;
  carry->assign(bytes + whole, have - whole);
  // Whole lines read before the failure stay in the chunk and can still be parsed.
  if (read_errno != 0) {
    piece->end = trajectory_chunk::end_kind::kRead;
    piece->error_number = read_errno;
  } else if (carry->size() > longest_line) {
    piece->end = trajectory_chunk::end_kind::kLongLine;
    piece->long_line = *carry;
  }
  return at_end || piece->end != trajectory_chunk::end_kind::kNone;
}

void parse_chunk(trajectory_chunk* piece, grid_shape shape) {
  piece->found = parse_positions(piece->lines_text(), shape, piece->cells.data());
  // The pointer must be set, though the function it points to may be empty. One faulty line holds
  // back the whole batch, good lines included.
  const cell_batch& any_order = *piece->any_order;
  if (any_order && piece->found.fault == parsed_positions::fault_kind::kNone &&
      piece->found.lines > 0) {
    any_order(std::span<const int64_t>(piece->cells.data(), piece->found.lines));
  }
}
