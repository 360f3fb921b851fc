// A text cut at line ends into pieces, for reading one file's lines on many
// threads at once. Each piece holds whole lines in file order, so a piece's
// first line number follows from the lines of the pieces before it, and the
// first fault of the lowest piece that has one is the file's first.
#ifndef RANDOM_MOVE_PLATFORM_LINE_PIECES_H_
#define RANDOM_MOVE_PLATFORM_LINE_PIECES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/status.h"

// How a text is cut and shared out: into at most `pieces` pieces of about
// the same size, none below `min_piece_bytes` unless the text is, cut at
// line ends, and read on up to `threads` threads. A plan of one thread and
// one piece is a read from the first byte on.
struct parse_plan {
  int64_t threads = 1;
  int64_t pieces = 1;
  std::size_t min_piece_bytes = std::size_t{1} << 20;  // below this a thread is not worth it
};

// A piece per CPU of the affinity mask, none below `min_piece_bytes`.
parse_plan every_cpu_plan(std::size_t min_piece_bytes = std::size_t{1} << 20);

std::size_t count_byte(const char* first, const char* last, char byte);

// The first LF in [first, last), or last.
const char* line_end(const char* first, const char* last);

// Lines in [first, last): every LF ends one, and text after the last LF of
// the file is a last line without one.
std::size_t lines_in(const char* first, const char* last);

// The text cut at line ends: piece k is [starts[k], starts[k + 1]).
std::vector<const char*> cut_at_line_ends(std::string_view text, const parse_plan& plan);

// first[k]: the lines before piece k; first.back() is every line. Counted on
// the plan's threads.
std::vector<std::size_t> lines_before_pieces(const std::vector<const char*>& starts,
                                             const parse_plan& plan);

// The first fault of the lowest piece that has one, which is the file's
// first, or ok.
Status first_fault(const std::vector<Status>& faults_of_pieces);

#endif  // RANDOM_MOVE_PLATFORM_LINE_PIECES_H_
