// The exact answer split over the ranks of an MPI job (job/job.h's
// job_exact_bands): rank r propagates band r of the landscape's rows, with
// a halo of kExactBandHalo rows (exact/band_engine.h); this is the MPI
// around it and nothing else.
//
//   1. Rank 0, which has read the whole landscape, sends each other rank
//      its band's fitness rows (its rows, the halo and one row more each
//      side), and with mortality the chances of its rows and halo, rank
//      after rank, in pieces; each rank receives into memory of its own.
//      Rank 0 then gives back the pages of every row beyond its own band's,
//      and each rank prepares its band and frees its fitness rows and
//      chances (rank 0 gives back the rest of its pages, and empties the
//      layer of chances).
//   2. Rounds of up to a halo's moves; after each, every rank sends the
//      rows of its own band that lie in other bands' halos to those ranks
//      and receives its halo rows from their owners, all at once.
//   3. Rank 0 hands its own rows to the sink, then each other rank's, which
//      that rank sends in pieces of whole rows when rank 0 asks for them
//      (the visits, then the final points and the deaths when wanted):
//      rank 0 holds its own band and one piece at a time of another's.
//
// Why rank 0 reads it all and sends: the landscape's checks and their
// texts (the first fault in file order, the frame) are the reader's, on
// the whole file, and the files need only be on rank 0's machine. The
// price is rank 0's peak while it reads, the file's bytes and 8 bytes a
// cell of fitness values, which one process has too; every later peak is a
// band's. A rank waiting for others sleeps between polls, so that it
// leaves its CPUs to ranks still working on the same machine.
//
// Main thread only; MPI is called from the calling thread alone (the band's
// passes run on the thread pool between the calls).
#ifndef RANDOM_MOVE_MPI_EXACT_BANDS_H_
#define RANDOM_MOVE_MPI_EXACT_BANDS_H_

#include <cstdint>

#include "base/status.h"
#include "engine/density_engine.h"
#include "grid/matrix_reader.h"
#include "job/job.h"
#include "mpi/job_ranks.h"

// Moves a round, and rows of halo: as many as one pass of the engine takes
// (exact/exact_tuning.h), so that a round is one pass and the bands redo
// 2 x 16 rows each, a round, beyond their own.
inline constexpr int64_t kExactBandHalo = 16;

// job_exact_bands on these ranks, with `halo` rows of halo.
Status run_exact_bands(const job_ranks& ranks, const density_study& study, fitness_values* values,
                       bool with_final, const exact_band_deaths& deaths,
                       const exact_rows_sink& sink, int64_t halo = kExactBandHalo);

#endif  // RANDOM_MOVE_MPI_EXACT_BANDS_H_
