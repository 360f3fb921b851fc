// The inner loop of the trajectory reader: whole lines of positions "x,y"
// already in memory turned into cell indices, checked against the grid, in
// one pass with no copy per line.
//
// Thread-safe: it keeps no state; threads may parse different texts at once.
#ifndef RANDOM_MOVE_TRAJECTORY_POSITION_PARSER_H_
#define RANDOM_MOVE_TRAJECTORY_POSITION_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "grid/grid_shape.h"

// Readable bytes the parser needs before and after its text: words of 8 and
// blocks of 64 bytes are loaded at a time, some starting a little before a
// line or running past the text. Their values do not matter.
inline constexpr std::size_t kPositionsFront = 8;
inline constexpr std::size_t kPositionsPadding = 64 + 8;

// What parse_positions found.
struct parsed_positions {
  // The good lines before the first fault, or all of them; as many cell
  // indices were written.
  std::size_t lines = 0;
  enum class fault_kind { kNone, kNotPosition, kOutside } fault = fault_kind::kNone;
  // The faulty line without its line end; it points into the parsed text.
  std::string_view faulty;
};

// Parses `text`, lines each ending in a line feed (the last one too), as
// positions "x,y" of two decimal integers, each with an optional sign, a
// carriage return before the line feed allowed. Writes the cell index
// (x + 1) * columns + (y + 1) of each line to `cells`, which has room for
// one per line, and stops at the first line that is no position or lies off
// `shape`. `text` needs kPositionsFront readable bytes before it and
// kPositionsPadding after it.
parsed_positions parse_positions(std::string_view text, grid_shape shape, int64_t* cells);

#endif  // RANDOM_MOVE_TRAJECTORY_POSITION_PARSER_H_
