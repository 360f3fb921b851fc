// random_move_density_mpi -exact on a job that splits the landscape into
// bands of rows (job_splits_landscape, job/job.h): every process propagates
// its band, and the reading process writes the answer as it arrives, band
// by band, into -out, -final and -deaths, so that it never holds the whole
// answer (or, for a GeoTIFF, gathers it whole to be written after). With -mortality the bands
// propagate with deaths (the chances go to each process with its band). Each file's bytes are those
// that one process writes (write_values), and so is the sum of the points alive.
//
// Not thread-safe: the driver's main thread calls it, on every process.
#ifndef RANDOM_MOVE_DENSITY_EXACT_SPLIT_H_
#define RANDOM_MOVE_DENSITY_EXACT_SPLIT_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "engine/density_engine.h"
#include "grid/matrix_reader.h"
#include "platform/output_file.h"

// Where the answer goes on the reading process: the files, opened and not
// yet written, and their names, whose ends choose text or .npy. Which are
// null (final_file without -final, deaths_file without -deaths) must be the
// same on every process, which sends what they take; the files are used on
// the reading process alone.
struct split_outputs {
  output_file* out = nullptr;
  std::string out_path;
  output_file* final_file = nullptr;
  std::string final_path;
  output_file* deaths_file = nullptr;
  std::string deaths_path;
  int64_t threads = 1;  // that format the text
  // Unless null (on the reading process): the whole answer is gathered
  // here instead of written, the visits, the final points (when -final or
  // mortality asks for them) and the deaths (with -deaths, left as they
  // are without mortality), rows x columns each, for a writer that takes
  // it whole (a GeoTIFF's); the files are then not touched.
  double* whole_visits = nullptr;
  double* whole_final = nullptr;
  double* whole_deaths = nullptr;
};

// The chances of death, if any: `dying` on every process; `mortality` the
// reading process's whole layer, checked, which is emptied once sent.
struct split_mortality {
  bool dying = false;
  std::vector<double>* mortality = nullptr;
};

// Propagates `study` (the whole study; every process takes every point,
// over its own band) through job_exact_bands, `values` being the reading
// process's landscape, and writes the answer there: the .npy headers, then
// the rows (deaths of 0 without mortality). Returns the first write failure
// (the files are then to be dropped: the caller does not commit them),
// else ok; *propagated is the moment the propagation ended, when the first
// rows came to be written; with mortality, *alive (on the reading process)
// the points alive after the last move, summed in cell order.
Status propagate_and_write_split(density_study study, fitness_values* values,
                                 const split_mortality& mortality, const split_outputs& outputs,
                                 std::chrono::steady_clock::time_point* propagated, double* alive);

#endif  // RANDOM_MOVE_DENSITY_EXACT_SPLIT_H_
