// What a rank's end by a signal says under `mpirun -q`. mpirun reports a
// rank killed by a signal only among the notes that -q keeps off standard
// error, and nothing inside a rank outlives a SIGKILL to say it: so the
// process mpirun starts becomes the rank's watcher, and the rank its child.
// The watcher waits for the rank; when the rank is ended by a signal that
// did not come to the watcher too (mpirun signals the process group of
// each process it starts: that is the job being stopped, which this rank
// did not cause), it writes one line to standard error,
//   random_move_mpi: rank 1 (pid 4242 on node01) was killed by signal 9 (Killed)
// and ends by the same signal, so that mpirun sees the rank's own end and
// returns what it would have (128 + the signal's number). Otherwise it ends
// as the rank ended. A signal the watcher is sent alone is passed on to the
// rank; the rank dies with its watcher (PR_SET_PDEATHSIG).
//
// Outside mpirun (no rank in the environment) there is nothing to watch:
// the shell that started the process sees its end itself.
#ifndef RANDOM_MOVE_MPI_RANK_WATCH_H_
#define RANDOM_MOVE_MPI_RANK_WATCH_H_

// Before MPI_Init, from the main thread while it is the only thread:
// returns in the rank. `program` names the line's program (argv[0]).
void watch_rank(const char* program);

#endif  // RANDOM_MOVE_MPI_RANK_WATCH_H_
