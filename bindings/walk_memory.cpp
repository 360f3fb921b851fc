// The memory check of a kept walk. Sizes are doubles: points times moves
// may pass what 64 bits hold, and the check only needs to know it is large.
#include "bindings/walk_memory.h"

#include <string>

#include "base/count_words.h"
#include "base/size_text.h"
#include "platform/physical_memory.h"

double walk_bytes(const kept_walk& walk) {
  const double points = static_cast<double>(walk.points);
  const double moves = static_cast<double>(walk.moves);
  return points * moves * 8 + points * (moves + 1) * walk.kept_bytes_per_position;
}

Status check_walk_fits(const kept_walk& walk, double memory_bytes) {
  const double need = walk_bytes(walk);
  if (memory_bytes <= 0 || need <= memory_bytes) return Status::ok();
  std::string text(walk.walk_name);
  text += ": the positions of " + count_of(walk.points, "point") + " of " +
          count_of(walk.moves, "move") + " need " + size_text(need) + ", more than the " +
          size_text(memory_bytes) + " of this machine's memory; ";
  text += walk.density_name;
  text += " counts their visits without keeping them";
  return Status::out_of_memory(text);
}

Status check_walk_fits(const kept_walk& walk) {
  return check_walk_fits(walk, physical_memory_bytes());
}
