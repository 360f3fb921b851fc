// The choice of engine for a binding's density call; the engines do the
// work and say the faults.
#include "bindings/density_fates.h"

#include <algorithm>

#include "connectivity/fates.h"
#include "exact/exact_engine.h"
#include "exact/exact_fates.h"

namespace {

// A null array is an output the caller did not ask for and is skipped; otherwise all rows x
// columns cells become 0.
template <class T>
void clear(const density_study& study, T* cells) {
  if (cells != nullptr) std::fill_n(cells, study.rows * study.columns, T{0});
}

}  // namespace

Status check_density_call(const density_study& study, const density_mortality& mortality) {
  Status status = check_study(study);
  // The study's fault comes first: when its check fails, the chances are not looked at and that
  // status is returned.
  if (status.is_ok() && mortality.chances != nullptr) {
    status = check_mortality(study, mortality.chances, mortality.name);
  }
  return status;
}

Status sampled_density(const density_study& study, const density_mortality& mortality,
                       const density_hooks& hooks, uint64_t* visits, uint64_t* final_counts,
                       uint64_t* deaths) {
  if (mortality.chances == nullptr) {
    // count_visits' walk is the walk with fates without a death draw.
    Status status = count_visits(study, hooks, visits, final_counts);
    // count_visits is not given the deaths array, so it is filled here, and only on success: after
    // a failure this function leaves it untouched.
    if (status.is_ok()) clear(study, deaths);
    return status;
  }
  // Only the mortality is set; whatever else the layers hold keeps its default. Null outputs are
  // handed on as they are.
  fate_layers layers;
  layers.mortality = mortality.chances;
  layers.mortality_name = mortality.name;
  fate_outputs outputs;
  outputs.visits = visits;
  outputs.final_counts = final_counts;
  outputs.deaths = deaths;
  return count_fates(study, layers, hooks, &outputs);
}

Status expected_density(const density_study& study, const density_mortality& mortality,
                        const density_hooks& hooks, double* visits, double* final_distribution,
                        double* deaths) {
  if (mortality.chances == nullptr) {
    Status status = propagate_exact(study, hooks, visits, final_distribution);
    // As in sampled_density, propagate_exact knows nothing of deaths, so their expectation is
    // written here as 0.0 in each cell.
    if (status.is_ok()) clear(study, deaths);
    return status;
  }
  return propagate_exact_fates(study, mortality.chances, mortality.name, hooks, visits,
                               final_distribution, deaths);
}
