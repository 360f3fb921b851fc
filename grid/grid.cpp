// The process-wide grid width, where grid memory comes from, and the words
// for a position off the grid.
#include "grid/grid.h"

int64_t colum = 0;

namespace {
grid_memory_source memory_source;
}  // namespace

void set_grid_memory_source(const grid_memory_source& source) { memory_source = source; }

void* take_grid_memory(std::size_t bytes) {
  return memory_source.take == nullptr ? nullptr : memory_source.take(bytes);
}

bool grid_memory_is_shared(const void* memory) {
  return memory_source.owns != nullptr && memory_source.owns(memory);
}

std::string outside_grid_text(int64_t rows, int64_t columns) {
  if (rows <= 0 || columns <= 0) return "outside the grid, which has no cells";
  return "outside the grid, whose x runs from -1 to " + std::to_string(rows - 2) +
         " and y from -1 to " + std::to_string(columns - 2);
}
