// The node's shared grid: memory that every rank of the node maps, all of
// it filled by the node's leader, so that the grid is one contiguous array
// in every rank's view. The leader fills it (the fitness values, then the
// probabilities) and the node's other ranks only read it. Its steps:
// allocate (every rank of the node together), populate (the leader), and
// protect (each other rank, once the leader has filled it). The grid lives
// as long as the process: nothing unmaps it before the process ends (with
// -exit_keeper 1 the process's keeper, mpi/exit_keeper.h, then frees it
// after the rank has ended, unless it takes more than a quarter of the
// machine's memory). It holds bytes: a grid of 80-byte cells or a plain
// array of 8-byte fitness values alike.
//
// The memory is a few anonymous shared-memory files (memfd_create) mapped
// one after the other: they have no name, in /dev/shm or anywhere, so that
// nothing is left behind however the job ends, and the node's other ranks
// open them through the leader's /proc/PID/fd. That needs a /proc in which
// every rank of the node sees the leader as the leader sees itself: one PID
// namespace for the node's ranks (not one container each), and a /proc that
// shows a rank its sibling ranks (hidepid=1 or 2 hides only other users'
// processes; hidepid=4, the ptraceable ones only, hides siblings under
// Yama's ptrace_scope 1 or more). Where the leader's PID is no process of
// this rank's /proc, allocate fails with the open's error, which ends the
// job, e.g.
//   panic: rank 1: no shared memory for a grid of 280 cells:
//   /proc/4242/fd/19: No such file or directory
// (one line), and where it names another process, with "... /proc/1/fd/19
// is not the node's grid (PID 1 in this rank's /proc is not the node's
// first rank)": each file's device and inode numbers come with its
// descriptor, so that a rank never maps a file of another process's.
// Several files rather than one because the kernel takes a lock of the file
// for every page it adds: faulting in 1.28 GB on 15 CPUs took 0.32 s to
// 0.39 s in one file, 0.18 s in the 32 files that a grid of that size is cut
// into (at most 32, of at least 32 MiB each), 0.19 s to 0.21 s in 128.
// Not thread-safe: used from the main thread only.
#ifndef RANDOM_MOVE_MPI_NODE_GRID_H_
#define RANDOM_MOVE_MPI_NODE_GRID_H_

#include <cstddef>

#include "base/status.h"
#include "mpi/job_ranks.h"

class node_grid {
 public:
  // Every rank of the node together: cells x cell_bytes of zero-filled
  // shared memory, whose pages the leader then faults in on all its
  // threads. Memory that cannot be had is out of memory (a leader's) or the
  // failed open of the leader's file (another rank's), returned with the
  // other ranks still in the node's collectives: the caller must end the
  // job. Once only.
  Status allocate(const job_ranks& ranks, std::size_t cells, std::size_t cell_bytes);

  // The grid's memory and size; nullptr and 0 before allocate.
  void* memory() const { return memory_; }
  std::size_t bytes() const { return bytes_; }

  // On a rank that only reads the grid: its pages inside the grid become
  // read-only, so that a stray write faults at once.
  void protect() const;

 private:
  void* memory_ = nullptr;
  std::size_t bytes_ = 0;
};

// Faults in the pages of [memory, memory + bytes) on every CPU, so that
// filling them later costs no page faults (shared memory comes in small
// pages, and faulting them in on one thread takes three times as long).
// False when the memory runs out (which would otherwise end the rank with
// SIGBUS on first touch); a kernel without MADV_POPULATE_WRITE leaves the
// pages to be faulted in as they are filled.
bool fault_in_pages(void* memory, std::size_t bytes);

// Zero-filled memory of this process alone for a grid of `bytes`, which
// stays until the process ends (no grid frees it: the end of the process
// does, or with a keeper the keeper after it, unless the grid is too large
// to keep: release_large_memory_at_exit); nullptr when there is none.
void* own_grid_memory(std::size_t bytes);

#endif  // RANDOM_MOVE_MPI_NODE_GRID_H_
