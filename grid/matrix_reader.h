// Reading the fitness matrix file into the grid: one row per line, fields
// separated by single spaces, every row as wide as the first, inside a frame
// of zeros.
#ifndef RANDOM_MOVE_GRID_MATRIX_READER_H_
#define RANDOM_MOVE_GRID_MATRIX_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid.h"
#include "platform/fresh_pages.h"
#include "platform/line_pieces.h"

// Reads the whole of `fd` (already open, regular file or pipe) into *space
// and sets *width to the number of fields per line (0 for an empty file),
// parsing on every CPU of the affinity mask. Every cell gets its fitness and
// nine zero probabilities. `path` names the file in error texts, e.g.
//   m.txt line 3 field 2: parsing "abc": invalid syntax
//   m.txt line 4: 2 fields, but line 1 has 3 fields
//   m.txt line 3 field 1: "3" is on the border: the matrix needs a zero
//     frame, a first and last line and a first and last field of 0
//   read m.txt: Is a directory
// The zero frame is checked: a cell of the first or last line, or the first
// or last field of a line, that is not 0 (-0 is 0, a NaN is not) is refused.
// A line longer than the first only by empty fields (spaces at its end) is
// refused for its first empty field, as a line of the right length is.
// Whatever the number of threads, the grid and the error are those of a
// read from the first byte on: the error is the first fault in file order.
Status read_matrix(int fd, std::string_view path, space_t* space, int64_t* width);

// The same with the grid's memory taken from `memory` (nullptr: fresh pages
// of its own), once the reader knows the grid's size. A file that holds no
// cells, or whose rows cannot make a grid, takes nothing from it.
Status read_matrix(int fd, std::string_view path, grid_memory* memory, space_t* space,
                   int64_t* width);

// The same on bytes already in memory, by a plan, or by every_cpu_plan().
// A plan of one thread and one piece is a read from the first byte on.
Status parse_matrix(std::string_view text, std::string_view path, space_t* space, int64_t* width,
                    const parse_plan& plan);
Status parse_matrix(std::string_view text, std::string_view path, space_t* space, int64_t* width);
Status parse_matrix(std::string_view text, std::string_view path, grid_memory* memory,
                    space_t* space, int64_t* width, const parse_plan& plan);

// A plain array of fitness values laid out like the grid (row by row, frame
// included): 8 bytes a cell, for a program that needs no probabilities. Its
// memory is fresh pages that a resize leaves unwritten, or memory taken from
// a grid_memory (see grid_allocator), so size it once, on a new vector.
using fitness_values = std::vector<double, grid_allocator<double>>;

// read_matrix and parse_matrix into fitness values: the same grammar, the
// same values and the same errors, by the same parser.
Status read_matrix_values(int fd, std::string_view path, fitness_values* values, int64_t* width);
Status read_matrix_values(int fd, std::string_view path, grid_memory* memory,
                          fitness_values* values, int64_t* width);
Status parse_matrix_values(std::string_view text, std::string_view path, fitness_values* values,
                           int64_t* width, const parse_plan& plan);
Status parse_matrix_values(std::string_view text, std::string_view path, fitness_values* values,
                           int64_t* width);

#endif  // RANDOM_MOVE_GRID_MATRIX_READER_H_
