// The live progress line of the walk phase on standard error: points
// finished of the total, moves per second and the time left. Drawn only
// when standard error is a terminal (the driver decides), and erased before
// the walk phase returns so that the next message starts on a clean line.
#ifndef RANDOM_MOVE_MOVEMENT_PROGRESS_H_
#define RANDOM_MOVE_MOVEMENT_PROGRESS_H_

#include <cstdint>
#include <string>

struct progress_counts {
  int64_t points_finished = 0;
  int64_t points_total = 0;
  double moves_done = 0;   // doubles: points x moves may pass 2^63
  double moves_total = 0;
  double seconds = 0;      // since the walk phase began
};

// The text of the line, without any terminal control.
std::string progress_text(const progress_counts& counts);

// Replaces the line on standard error with `text`.
void draw_progress_line(const std::string& text);

// Clears the line and leaves the cursor at its start.
void erase_progress_line();

#endif  // RANDOM_MOVE_MOVEMENT_PROGRESS_H_
