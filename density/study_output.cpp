// The forms of an output of random_move_density (study_output.h).
#include "density/study_output.h"

#include "visits/values_file.h"

// Sends an output down one of two paths, GeoTIFF or text/.npy, chosen in open from the path's
// ending and remembered in raster_. Writing, closing and publishing all follow that flag, so open
// comes first. An empty path makes the later calls succeed without effect.
Status study_output::open(const std::string& path, const raster_landscape& landscape) {
  path_ = path;
  if (path.empty()) return Status::ok();
  raster_ = raster_output::names_raster(path);
  return raster_ ? raster_out_.begin(path, landscape) : file_.open(path);
}

Status study_output::write(const visit_pieces& counts, int64_t rows, int64_t columns,
                           int64_t threads) {
  if (!is_open()) return Status::ok();
  return raster_ ? raster_out_.write(counts)
                 : write_visits(counts, rows, columns, path_, threads, &file_);
}

Status study_output::write(const uint64_t* counts, int64_t rows, int64_t columns, int64_t threads) {
  if (!is_open()) return Status::ok();
  return raster_ ? raster_out_.write(counts)
                 : write_visits(counts, rows, columns, path_, threads, &file_);
}

Status study_output::write(const double* values, int64_t rows, int64_t columns, int64_t threads) {
  if (!is_open()) return Status::ok();
  return raster_ ? raster_out_.write(values)
                 : write_values(values, rows, columns, path_, threads, &file_);
}

Status study_output::close() {
  // For a GeoTIFF file_ was never opened, so there is nothing here to close.
  if (!is_open() || raster_) return Status::ok();
  return file_.close();
}

pending_output* study_output::pending() {
  if (!is_open()) return nullptr;
  // Both members derive from pending_output, so the publisher need not know which form it holds.
  if (raster_) return &raster_out_;
  return &file_;
}
