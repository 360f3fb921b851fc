// Whether the positions of a walk that a binding keeps fit in this machine's
// memory, checked before the walk starts, with one text for both bindings.
// The programs write positions to files as they go; only the bindings hold
// every position at once.
#ifndef RANDOM_MOVE_BINDINGS_WALK_MEMORY_H_
#define RANDOM_MOVE_BINDINGS_WALK_MEMORY_H_

#include <cstdint>
#include <string_view>

#include "base/status.h"

// The walk a binding is asked for, and what it keeps of it.
struct kept_walk {
  int64_t points = 0;  // the points that walk
  int64_t moves = 0;   // the moves of each
  // What the binding keeps of each position, the start included, beside
  // the engine's own buffer of 8 bytes a move (two 32-bit words): 0 when the
  // engine writes into the caller's result, as the Python module's walk does.
  double kept_bytes_per_position = 0;
  std::string_view walk_name;     // the binding's walk, e.g. "walk()" or "rm_walk"
  std::string_view density_name;  // its count that keeps no positions: "density()", "rm_density"
};

// The bytes the walk needs: the engine's buffer and what the binding keeps.
double walk_bytes(const kept_walk& walk);

// Ok when walk_bytes(walk) is at most `memory_bytes` (or `memory_bytes` is 0,
// a size unknown), else the refusal, out of memory, e.g. "rm_walk: the positions of 1
// point of 1000000000 moves need 22.4 GiB, more than the 16.0 GiB of this
// machine's memory; rm_density counts their visits without keeping them".
// Thread-safe.
Status check_walk_fits(const kept_walk& walk, double memory_bytes);

// check_walk_fits against this machine's physical memory. Thread-safe.
Status check_walk_fits(const kept_walk& walk);

#endif  // RANDOM_MOVE_BINDINGS_WALK_MEMORY_H_
