// The floor under the walk's speed, as a program that the timing script
// runs beside the real binary: the files and writes of a walk with nothing
// computed (see write_floor.h).
//
//   walk_baseline POINTS MOVES LENGTH   (in the directory to fill)
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/write_floor.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s POINTS MOVES LENGTH\n", argv[0]);
    return 2;
  }
  const long long points = std::atoll(argv[1]);
  const long long moves = std::atoll(argv[2]);
  const auto length = static_cast<std::size_t>(std::atoi(argv[3]));
  const auto start = std::chrono::steady_clock::now();
  write_floor(points, moves, length);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %.3f\nmoves/s %.0f\n", seconds, static_cast<double>(points * moves) / seconds);
  return 0;
}
