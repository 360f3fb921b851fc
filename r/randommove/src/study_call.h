// What every walk of the package does around the engine: the hooks that
// look for an interrupt, the seed as random_move_density's -seed takes it,
// the study made of a call's vectors, and the warning of the cells where
// the walk cannot move. rm_density and rm_walk (walks.cpp) and
// rm_connectivity (fates.cpp) share them.
#ifndef RANDOMMOVE_STUDY_CALL_H_
#define RANDOMMOVE_STUDY_CALL_H_

#include <Rcpp.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/density_engine.h"

// The engine's hooks: stop when the user has asked R to stop.
density_hooks r_hooks();

// The seed of `text` (random_move_density's -seed grammar), or one from the
// system when it is empty; a bad one is the R error in -seed's words.
uint64_t seed_of(const std::string& text);

struct study_inputs {
  std::vector<start_position> starts;
  density_study study;
};

// The study of a call: `fitness` row by row, frame included (R's memory,
// used in place: an integer matrix as int32, a numeric one as doubles), the
// starts' x and y.
std::unique_ptr<study_inputs> make_study(SEXP fitness, double rows, double columns,
                                         const Rcpp::NumericVector& x, const Rcpp::NumericVector& y,
                                         double num_of_point, double num_of_move, double shift_size,
                                         uint64_t seed, double threads);

// What R warns of, once a call, when the shift tables freeze or bend the
// walk ("" for nothing).
std::string warning_of(const density_study& study);

#endif  // RANDOMMOVE_STUDY_CALL_H_
