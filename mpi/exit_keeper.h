// A rank's memory outlives the rank by a moment, so that the job does not
// wait while the kernel gives it back. A process that ends with a grid in
// memory spends its last moments unmapping and freeing it, and mpirun waits
// for that: measured on this machine of 15 CPUs with a grid of 1.28 GB,
// 0.4 s to 0.45 s from a rank's exit to its parent's seeing it when the grid
// is shared memory of the node, 0.2 s when it is memory of the rank's own
// (the kernel frees a shared file's pages under locks of its own, one page
// at a time); with a keeper, under 1 ms either way.
//
// The keeper is a process that shares the rank's address space (and no
// other of its resources): the kernel tears an address space down when its
// last user leaves it, and the keeper leaves only once the rank has ended,
// so that the teardown runs in the keeper, after mpirun has seen the rank
// end. It holds no file descriptor of the rank (a pipe whose other end only
// the rank holds tells it the rank has ended), so nothing that waits for
// the rank's output waits for it either; a rank killed outright ends it the
// same way, and nothing outlives the two.
//
// The keeper runs on a stack of its own but shares the rank's thread-local
// storage, so it makes only system calls that do not fail (no errno is
// written), with every signal blocked.
//
// A job has keepers only when asked (random_move_mpi -exit_keeper 1; see
// docs/mpi.md for what they save and when they do not apply): a second
// process per rank that outlives it, however briefly, is not what every
// site wants to see in its process table or its batch system's accounting.
#ifndef RANDOM_MOVE_MPI_EXIT_KEEPER_H_
#define RANDOM_MOVE_MPI_EXIT_KEEPER_H_

#include <cstddef>

// Starts this process's keeper and returns once the keeper holds no
// descriptor of this process; false where it cannot (a kernel without
// close_range, or a sanitizer build, whose runtime keeps state of its own
// per thread) or where release_large_memory_at_exit has let memory go
// already, and the process then frees its memory as it ends. Once, from the
// main thread; other threads may be running (the MPI library's). From then
// on no thread may fork a child that does not exec at once: the child
// would hold this process's end of the pipe, and the keeper would wait for
// that child to end too.
bool keep_memory_past_exit();

// For memory of `bytes` that the machine could not soon hold again beside
// itself (more than a quarter of its memory): lets the keeper go at once,
// so that this process frees its memory as it ends, as one without a
// keeper does. A job that follows this one at once then does not meet this
// job's memory still being freed. Any thread; if there is no keeper yet,
// none starts later. Only the memory named here counts: the caller sees to
// it that every large allocation is named (the MPI job names its grids; a
// one-rank job's grid and the density engine's tables and counts are not).
void release_large_memory_at_exit(std::size_t bytes);

#endif  // RANDOM_MOVE_MPI_EXIT_KEEPER_H_
