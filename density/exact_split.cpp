// The split exact answer's writing (exact_split.h): the sink of
// job_exact_bands writes each piece of rows to every file in turn.
#include "density/exact_split.h"

#include <cstring>
#include <utility>

#include "job/job.h"
#include "visits/values_file.h"

// Every process enters job_exact_bands with the same flags; the sink passed to it takes the pieces
// of rows, writing them to the files or copying them into the whole arrays. The point range is
// widened first, as each band must carry every point.
Status propagate_and_write_split(density_study study, fitness_values* values,
                                 const split_mortality& mortality, const split_outputs& outputs,
                                 std::chrono::steady_clock::time_point* propagated, double* alive) {
  study.first_point = 0;
  study.point_stride = 1;
  *propagated = std::chrono::steady_clock::now();
  *alive = 0;
  // A failed header is kept rather than returned at once, because every process still has to enter
  // job_exact_bands; the sink hands the failure back at its first piece.
  Status headers = Status::ok();
  const bool gather = outputs.whole_visits != nullptr;
  if (job_reads_input() && !gather) {
    const std::pair<output_file*, const std::string*> files[] = {
        {outputs.out, &outputs.out_path},
        {outputs.final_file, &outputs.final_path},
        {outputs.deaths_file, &outputs.deaths_path}};
    for (const auto& [file, path] : files) {
      if (headers.is_ok() && file != nullptr)
        headers = write_values_header(study.rows, study.columns, *path, file);
    }
  }
  // Still true after the propagation if the sink never ran here, in which case the end time is
  // taken after job_exact_bands instead.
  bool first = true;
  // Lives outside the sink so that its memory is reused from piece to piece.
  std::vector<double> no_deaths;  // the rows of deaths without mortality
  const exact_rows_sink sink = [&](int64_t first_row, int64_t rows, const double* visits,
                                   const double* final_points, const double* deaths) {
    if (first) *propagated = std::chrono::steady_clock::now();
    first = false;
    if (!headers.is_ok()) return headers;
    const int64_t n = rows * study.columns;
    if (mortality.dying) {
      // final_points is there whenever points die, since with_final below includes
      // mortality.dying. Adding piece by piece follows the cell order, which matters because a
      // floating-point sum depends on its order.
      for (int64_t i = 0; i < n; ++i) *alive += final_points[i];
    }
    if (gather) {
      const auto bytes = static_cast<std::size_t>(n) * sizeof(double);
      // The offset in cells: a piece starting at row 100 of 1002 columns lands at 100200.
      const int64_t at = first_row * study.columns;
      std::memcpy(outputs.whole_visits + at, visits, bytes);
      // With mortality the final points arrive even when nobody asked to keep them, hence the test
      // of both pointers.
      if (final_points != nullptr && outputs.whole_final != nullptr)
        std::memcpy(outputs.whole_final + at, final_points, bytes);
      if (deaths != nullptr && outputs.whole_deaths != nullptr)
        std::memcpy(outputs.whole_deaths + at, deaths, bytes);
      return Status::ok();
    }
    // No row number is passed, so each file is filled in the order the pieces arrive. A failure
    // skips the remaining files and goes back to job_exact_bands.
    Status status = write_value_rows(visits, rows, study.columns, outputs.out_path, outputs.threads,
                                     outputs.out);
    if (status.is_ok() && outputs.final_file != nullptr) {
      status = write_value_rows(final_points, rows, study.columns, outputs.final_path,
                                outputs.threads, outputs.final_file);
    }
    if (status.is_ok() && outputs.deaths_file != nullptr) {
      // Without mortality no deaths arrive, yet -deaths still needs its rows, so a piece of zeros
      // of the same size is written.
      if (deaths == nullptr) {
        no_deaths.assign(static_cast<std::size_t>(n), 0.0);
        deaths = no_deaths.data();
      }
      status = write_value_rows(deaths, rows, study.columns, outputs.deaths_path, outputs.threads,
                                outputs.deaths_file);
    }
    return status;
  };
  exact_band_deaths band_deaths;
  band_deaths.dying = mortality.dying;
  band_deaths.with_deaths = outputs.deaths_file != nullptr;
  band_deaths.mortality = mortality.mortality;
  // Mortality needs the final points even without -final, for the sum in *alive.
  const bool with_final = outputs.final_file != nullptr || mortality.dying;
  const Status written = job_exact_bands(study, values, with_final, band_deaths, sink);
  if (first) *propagated = std::chrono::steady_clock::now();
  // The header failure came first and wins; it would also be lost here if the sink had never been
  // called.
  return headers.is_ok() ? written : headers;
}
