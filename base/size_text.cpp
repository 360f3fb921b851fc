// Sizes in binary units: memory is sold and reported by the system in
// powers of 1024, so the sizes a message compares with it are too.
#include "base/size_text.h"

#include <cstdio>

std::string size_text(double bytes) {
  const char* const units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  constexpr int kLargest = 6;
  int unit = 0;
  while (bytes >= 1024 && unit < kLargest) {
    bytes /= 1024;
    ++unit;
  }
  if (unit == 0 && bytes == 1) return "1 byte";
  char text[48];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}
