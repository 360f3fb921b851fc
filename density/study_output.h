// One visit-type output of random_move_density (-out, -final): text in the
// matrix format or .npy by its name (visits/), or, with -raster, a GeoTIFF
// on the raster's grid (raster_door.h's raster_output) when the name ends
// in .tif or .tiff. Counts are written as uint64, the exact answer's values
// as float64, whichever the form. The driver opens every output before the
// input is read, writes each once the walk is done, and publishes them all
// or none (commit_outputs, density_outputs.h).
//
// Not thread-safe: one thread opens, writes and publishes an output (the
// text writers format on threads of their own).
#ifndef RANDOM_MOVE_DENSITY_STUDY_OUTPUT_H_
#define RANDOM_MOVE_DENSITY_STUDY_OUTPUT_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "density/raster_door.h"
#include "platform/output_file.h"
#include "visits/visits_file.h"

class study_output {
 public:
  study_output() = default;
  study_output(const study_output&) = delete;
  study_output& operator=(const study_output&) = delete;

  // Creates the temporary file of `path` (a GeoTIFF is probed, and created
  // when written); `landscape` is the raster whose grid a GeoTIFF takes,
  // which must outlive this output. An empty `path` is no output: writes and
  // commits pass it by.
  Status open(const std::string& path, const raster_landscape& landscape);
  bool is_open() const { return !path_.empty(); }
  // The text or .npy file, which a writer of its own may fill (the exact
  // answer split over processes); not for a GeoTIFF.
  output_file* file() { return &file_; }

  // Writes the framed grid's rows x columns cells. `threads` format text.
  Status write(const visit_pieces& counts, int64_t rows, int64_t columns, int64_t threads);
  Status write(const uint64_t* counts, int64_t rows, int64_t columns, int64_t threads);
  Status write(const double* values, int64_t rows, int64_t columns, int64_t threads);

  // Closes the written file and checks the close (a GeoTIFF is closed as it
  // is written).
  Status close();
  // What publish_outputs renames: null when there is no output.
  pending_output* pending();

 private:
  std::string path_;
  bool raster_ = false;
  output_file file_;
  raster_output raster_out_;
};

#endif  // RANDOM_MOVE_DENSITY_STUDY_OUTPUT_H_
