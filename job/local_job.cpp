// A run of one process: it reads the input and walks every point itself.
#include "job/job.h"
#include "movement/probabilities.h"

// Stands in for a job of several processes: the sharing, summing and gathering hooks do nothing,
// so the caller's values stay as they are, and only the probabilities phase does work.
void job_begin(int*, char***) {}

void job_add_flags(flag_set*) {}

void job_apply_flags(const flag_set&) {}

void job_stop(int) {}

bool job_reads_input() { return true; }

grid_memory* job_grid_memory() { return nullptr; }

void job_share_input(space_t*, int64_t*, std::vector<int64_t>*, int64_t) {}

void job_share_values(fitness_values*, int64_t*, std::vector<int64_t>*, int64_t) {}

// The overload without a thread count spreads the cells over usable_cpus() threads; its
// missing-frame error is returned unchanged.
Status job_initialize_probabilities(space_t& space, int64_t w, std::string_view path) {
  return initialize_probabilities(space, w, path);
}

void job_begin_walk(walk_options*) {}

void job_end_walk() {}

void job_share_seed(uint64_t*) {}

// A sum over one process is its own counts, already in place.
void job_sum_visits(uint64_t*, std::size_t) {}

void job_share_bytes(void*, std::size_t) {}

void job_gather_words(std::vector<uint64_t>*) {}

bool job_splits_landscape() { return false; }

void job_share_shape(int64_t*, int64_t*, std::vector<int64_t>*, int64_t) {}

// Fails without touching the output values, in keeping with job_splits_landscape() returning
// false.
Status job_exact_bands(const density_study&, fitness_values*, bool, const exact_band_deaths&,
                       const exact_rows_sink&) {
  return Status::error("one process does not split the landscape");
}
