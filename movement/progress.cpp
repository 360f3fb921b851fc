// Formatting and drawing of the walk's progress line.
#include "movement/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "base/count_words.h"
#include "platform/write_all.h"

namespace {

// "1.23 M" style rate, so the line keeps a steady width.
std::string rate_text(double per_second) {
  char text[32];
  if (per_second >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f M", per_second / 1e6);
  } else if (per_second >= 1e3) {
    std::snprintf(text, sizeof text, "%.1f k", per_second / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.0f", per_second);
  }
  return text;
}

std::string duration_text(double seconds) {
  if (!(seconds < 1e9)) return "?";  // no rate yet, or absurdly long
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

// Save the cursor (DECSC); restore it (DECRC) and erase to the end of the
// line. Saving and restoring, rather than a carriage return, keeps the text
// that stands before the cursor on its line.
constexpr char kSaveCursor[] =
    "\x1b"
    "7";
constexpr char kClearLine[] =
    "\x1b"
    "8"
    "\x1b[K";

// Room for the text on the line: the terminal's width, less the message
// that may stand before it with a space after it, and a spare column so
// that the line never wraps. The message is ASCII: one column a byte.
std::size_t room_for_text() {
  constexpr std::size_t kBefore = sizeof kWalkBeginsMessage - 1 + 1;
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::string::npos;
  return size.ws_col > kBefore + 1 ? size.ws_col - kBefore - 1 : 0;
}

}  // namespace

std::string progress_text(const progress_counts& counts) {
  const double rate = counts.seconds > 0 ? counts.moves_done / counts.seconds : 0;
  const double left = counts.moves_total - counts.moves_done;
  const double seconds_left = rate > 0 ? left / rate : (left > 0 ? INFINITY : 0);
  return std::to_string(counts.points_finished) + " of " + count_of(counts.points_total, "point") +
         " done, " + rate_text(rate) + " moves/s, " + duration_text(seconds_left) + " left";
}

void begin_progress_line() { (void)write_all(STDERR_FILENO, kSaveCursor); }

void draw_progress_line(const std::string& text) {
  // The line is decoration: a failed write to the terminal is not a
  // failure of the run.
  (void)write_all(STDERR_FILENO, kClearLine + (" " + text).substr(0, room_for_text()));
}

void erase_progress_line() { (void)write_all(STDERR_FILENO, kClearLine); }
