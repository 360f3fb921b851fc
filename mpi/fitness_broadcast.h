// The fitness values' way from rank 0 to the other nodes' leaders: 8 bytes a
// cell, whatever the cells hold besides. Cells of a grid are packed into
// buffers (and unpacked from them on the receiving leaders) piece by piece,
// while the piece before travels, so that the link, not the packing, sets
// the pace; plain fitness values travel as they are.
// Collective on `comm`, from its rank 0; main thread only (MPI is called
// from the calling thread alone, the packing runs on the thread pool).
#ifndef RANDOM_MOVE_MPI_FITNESS_BROADCAST_H_
#define RANDOM_MOVE_MPI_FITNESS_BROADCAST_H_

#include <mpi.h>

#include <cstddef>

// The fitness of `cells` cells, the first at `first` and each `stride`
// doubles after the one before.
struct fitness_layout {
  double* first = nullptr;
  std::size_t cells = 0;
  std::size_t stride = 1;
};

// Sends (sending) or receives the fitness values of `layout`.
void broadcast_fitness(const fitness_layout& layout, bool sending, MPI_Comm comm);

// Pieces of this many cells, two buffers of them at a time (16 MiB in all).
inline constexpr std::size_t kFitnessPiece = std::size_t{1} << 20;

#endif  // RANDOM_MOVE_MPI_FITNESS_BROADCAST_H_
