// The node's shared grid: one MPI-3 shared-memory window per node, whose
// memory is all in the leader's part, so that the grid is one contiguous
// array in every rank's view. The leader fills it (the fitness values, then
// the probabilities) and the node's other ranks only read it. Its steps:
// allocate (every rank of the node together), populate (the leader), and
// protect (each other rank, once the leader has filled it). The window lives
// until MPI_Finalize. It holds bytes: a grid of 80-byte cells or a plain
// array of 8-byte fitness values alike.
// Not thread-safe: used from the main thread only.
#ifndef RANDOM_MOVE_MPI_NODE_GRID_H_
#define RANDOM_MOVE_MPI_NODE_GRID_H_

#include <mpi.h>

#include <cstddef>

#include "mpi/job_ranks.h"

class node_grid {
 public:
  // Every rank of the node together: a window of cells x cell_bytes,
  // zero-filled, whose pages the leader then faults in on all its threads.
  // A window that cannot be had is this rank's abort. Once only.
  void allocate(const job_ranks& ranks, std::size_t cells, std::size_t cell_bytes);

  // The grid's memory and size; nullptr and 0 before allocate.
  void* memory() const { return memory_; }
  std::size_t bytes() const { return bytes_; }

  // On a rank that only reads the grid: its pages inside the grid become
  // read-only, so that a stray write faults at once.
  void protect() const;

  // On the leader, once its own walk is over: drops its page-table entries
  // of the grid on every CPU. The grid's pages stay (the node's other ranks
  // may still read them); what is left for the end of the job is only to
  // free them, where unmapping them too took as long again on one CPU.
  void unmap_pages_in_parallel() const;

 private:
  MPI_Win window_ = MPI_WIN_NULL;
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
};

// Faults in the pages of [memory, memory + bytes) on every CPU, so that
// filling them later costs no page faults (shared memory comes in small
// pages, and faulting them in on one thread takes three times as long).
// False when the memory runs out (a full /dev/shm, which would otherwise
// end the rank with SIGBUS on first touch); a kernel without
// MADV_POPULATE_WRITE leaves the pages to be faulted in as they are filled.
bool fault_in_pages(void* memory, std::size_t bytes);

#endif  // RANDOM_MOVE_MPI_NODE_GRID_H_
