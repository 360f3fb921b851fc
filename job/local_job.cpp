// A run of one process: it reads the input and walks every point itself.
#include "job/job.h"

void job_begin(int*, char***) {}

bool job_reads_input() { return true; }

void job_share_input(space_t*, int64_t*, std::vector<int64_t>*, int64_t) {}

void job_begin_walk(walk_options*) {}

void job_end_walk() {}
