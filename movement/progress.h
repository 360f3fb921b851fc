// The live progress line of the walk phase on standard error: points
// finished of the total, moves per second and the time left. Drawn only
// when standard error is a terminal (the driver decides), and erased before
// the walk phase returns.
//
// The line is drawn where the cursor stood when the walk began, which on a
// terminal shared with standard output is right after "Starting random
// move...": the cursor position is saved once and restored for every
// redraw, so that message stays and the next one follows it cleanly.
#ifndef RANDOM_MOVE_MOVEMENT_PROGRESS_H_
#define RANDOM_MOVE_MOVEMENT_PROGRESS_H_

#include <cstdint>
#include <string>

// What the driver writes to standard output as the walk begins, with no line
// end: on a shared terminal the progress line follows it on the same line,
// and is cut to the room that it leaves.
inline constexpr char kWalkBeginsMessage[] = "Starting random move...";

struct progress_counts {
  int64_t points_finished = 0;
  int64_t points_total = 0;
  double moves_done = 0;  // doubles: points x moves may pass 2^63
  double moves_total = 0;
  double seconds = 0;  // since the walk phase began
};

// The text of the line, without any terminal control.
std::string progress_text(const progress_counts& counts);

// Saves the cursor position where the line will be drawn.
void begin_progress_line();

// Replaces the line's text on standard error, cut to the terminal's width.
void draw_progress_line(const std::string& text);

// Clears the line and leaves the cursor where begin_progress_line found it.
void erase_progress_line();

#endif  // RANDOM_MOVE_MOVEMENT_PROGRESS_H_
