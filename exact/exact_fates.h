// The exact propagation with mortality: the exact engine's law
// (exact/exact_engine.h) with, after every move, the mass on each cell
// times its chance of death (connectivity/fates.h) taken out of the
// distribution and added to that cell's deaths. The visits count the mass
// that arrives, before its share dies, as the sampling walk counts the
// visit of a point that dies on arrival.
//
// The work is the exact engine's (exact/exact_engine.h): the tiled passes
// of several moves each, whose law takes the deaths after every move
// (exact/tile_pass.h): a cell's value after a move is summed as without
// deaths, then d = value x p is its deaths (rounded) and value - d what
// stays (rounded). With every chance 0 the results are propagate_exact's,
// byte for byte, and they are the same bytes on any number of threads and
// any tiling. Mass on the frame never leaves its cell and dies there at its
// cell's chance a move, by the same operations.
//
// Errors are Status values; nothing here ends or signals the process.
#ifndef RANDOM_MOVE_EXACT_EXACT_FATES_H_
#define RANDOM_MOVE_EXACT_EXACT_FATES_H_

#include <string_view>

#include "base/status.h"
#include "engine/density_engine.h"

// Fills visits, and unless null final_distribution (expected points alive
// on each cell after the last move) and deaths (expected deaths on each
// cell), every array rows x columns doubles, the caller's, not
// overlapping. `mortality` is a chance in [0, 1] for every cell
// (connectivity/fates.h's check_mortality words, naming `mortality_name`).
// The study and the hooks are propagate_exact's; the stop is polled
// between moves.
Status propagate_exact_fates(const density_study& study, const double* mortality,
                             std::string_view mortality_name, const density_hooks& hooks,
                             double* visits, double* final_distribution, double* deaths);

#endif  // RANDOM_MOVE_EXACT_EXACT_FATES_H_
