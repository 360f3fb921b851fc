// The split exact answer's writing (exact_split.h): the sink of
// job_exact_bands writes each piece of rows to both files in turn.
#include "density/exact_split.h"

#include "job/job.h"
#include "visits/values_file.h"

Status propagate_and_write_split(density_study study, fitness_values* values,
                                 const split_outputs& outputs,
                                 std::chrono::steady_clock::time_point* propagated) {
  study.first_point = 0;
  study.point_stride = 1;
  *propagated = std::chrono::steady_clock::now();
  Status headers = Status::ok();
  if (job_reads_input()) {
    headers = write_values_header(study.rows, study.columns, outputs.out_path, outputs.out);
    if (headers.is_ok() && outputs.final_file != nullptr) {
      headers =
          write_values_header(study.rows, study.columns, outputs.final_path, outputs.final_file);
    }
  }
  bool first = true;
  const exact_rows_sink sink = [&](int64_t, int64_t rows, const double* visits,
                                   const double* final_points) {
    if (first) *propagated = std::chrono::steady_clock::now();
    first = false;
    if (!headers.is_ok()) return headers;
    Status status = write_value_rows(visits, rows, study.columns, outputs.out_path, outputs.threads,
                                     outputs.out);
    if (status.is_ok() && final_points != nullptr) {
      status = write_value_rows(final_points, rows, study.columns, outputs.final_path,
                                outputs.threads, outputs.final_file);
    }
    return status;
  };
  const Status written = job_exact_bands(study, values, outputs.final_file != nullptr, sink);
  if (first) *propagated = std::chrono::steady_clock::now();
  return headers.is_ok() ? written : headers;
}
