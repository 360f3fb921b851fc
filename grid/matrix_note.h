// Help for a person at a terminal after the matrix reader refused a field:
// a matrix from a spreadsheet or another program often separates its values
// by tabs, commas or semicolons, and the refusal alone ("parsing
// "0\t0\t0": invalid syntax") does not say what the reader expects.
#ifndef RANDOM_MOVE_GRID_MATRIX_NOTE_H_
#define RANDOM_MOVE_GRID_MATRIX_NOTE_H_

#include <string>
#include <string_view>

// From the text of read_matrix's error for the file `path`: one line
// starting "note: " saying that values are separated by single spaces, when
// the refused field holds a tab, a comma or a semicolon, or is empty (two
// spaces in a row, or one at a line's end). Empty for any other error.
std::string separator_note(std::string_view error_message, std::string_view path);

#endif  // RANDOM_MOVE_GRID_MATRIX_NOTE_H_
