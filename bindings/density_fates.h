// A binding's density call with a chance of death: which engine answers
// Python's density(..., mortality=, deaths=) and R's rm_density(...,
// mortality = , deaths = ), chosen as random_move_density chooses it for
// -mortality and -deaths, so that the doors give the program's bytes.
//
// Without mortality the plain engines walk or propagate (count_visits,
// propagate_exact) and the deaths, if wanted, are 0: nobody dies. With it,
// the walk with fates (connectivity/fates.h, no patches) samples, and
// propagate_exact_fates (exact/exact_fates.h) gives the expectations.
//
// Errors are Status values in the programs' words; nothing here ends or
// signals the process. The arrays are the caller's (rows x columns each,
// not overlapping); the calls keep no pointer after they return. Safe on
// any thread, as the engines are.
#ifndef RANDOM_MOVE_BINDINGS_DENSITY_FATES_H_
#define RANDOM_MOVE_BINDINGS_DENSITY_FATES_H_

#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "engine/density_engine.h"

// The chances of death beside a density call: rows x columns of the study,
// row by row, frame included, or null for none; `name` names them in error
// texts ("mortality line 3 field 4: ...").
struct density_mortality {
  const double* chances = nullptr;
  std::string_view name = "mortality";
};

// The study's checks, then the chances' (in the mortality file's words);
// ok when there are none. A door calls it before it warns of the walk, so
// that a refused call warns of nothing.
Status check_density_call(const density_study& study, const density_mortality& mortality);

// Sampled: the visits, and unless null the points alive on each cell after
// the last move and the deaths on each cell, as random_move_density -seed
// writes -out, -final and -deaths (with -mortality or without).
Status sampled_density(const density_study& study, const density_mortality& mortality,
                       const density_hooks& hooks, uint64_t* visits, uint64_t* final_counts,
                       uint64_t* deaths);

// Exact: the expected visits, and unless null the expected final
// distribution and deaths, as random_move_density -exact writes them.
Status expected_density(const density_study& study, const density_mortality& mortality,
                        const density_hooks& hooks, double* visits, double* final_distribution,
                        double* deaths);

#endif  // RANDOM_MOVE_BINDINGS_DENSITY_FATES_H_
