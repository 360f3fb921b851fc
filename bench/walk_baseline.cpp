// The floor under the walk's speed, as a program that the timing script
// runs beside the real binary: the files and writes of a walk with nothing
// computed (see write_floor.h).
//
//   walk_baseline POINTS MOVES LENGTH [inline]   (in the directory to fill)
// With "inline" the writes are the walk's own inline system call instead of
// the C library's write().
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "bench/write_floor.h"

int main(int argc, char** argv) {
  const bool inline_call = argc == 5 && std::string_view(argv[4]) == "inline";
  if (argc != 4 && !inline_call) {
    std::fprintf(stderr, "usage: %s POINTS MOVES LENGTH [inline]\n", argv[0]);
    return 2;
  }
  const long long points = std::atoll(argv[1]);
  const long long moves = std::atoll(argv[2]);
  const auto length = static_cast<std::size_t>(std::atoi(argv[3]));
  const auto start = std::chrono::steady_clock::now();
  write_floor(points, moves, length, inline_call);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("seconds %.3f\nmoves/s %.0f\n", seconds,
              static_cast<double>(points * moves) / seconds);
  return 0;
}
