// The trajectories are read once: the parsing threads count the visits, and
// the calling thread, which sees the positions in order, builds the current
// file's line. Only one trajectory's vertices are held at a time.
#include "gis/export.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "georef/gdal/gdal_output.h"
#include "georef/gdal/gdal_session.h"
#include "georef/gdal/raster.h"
#include "gis/density_raster.h"
#include "gis/formats.h"
#include "gis/vector_output.h"
#include "platform/output_file.h"
#include "platform/write_all.h"
#include "trajectory/density.h"
#include "trajectory/start_cells.h"
#include "trajectory/trajectory_files.h"
#include "trajectory/trajectory_reader.h"
#include "visits/visits_file.h"

namespace {

// The track layer being written, one feature per trajectory file.
class track_writer {
 public:
  // Keeps references to both arguments, so the raster and the list of files must outlive the
  // writer.
  track_writer(const raster_file& raster, const std::vector<std::string>& files)
      : raster_(raster), files_(files), layer_(raster) {}

  // Must succeed before the first begin(), since flush() takes its feature definition from the
  // layer made here.
  Status create(const std::string& path) {
    Status made = layer_.create(path, *format_for(path, track_formats()), wkbLineString);
    if (!made.is_ok()) return made;
    path_ = path;
    OGRFieldDefn point("point", OFTInteger64);
    OGRFieldDefn moves("moves", OFTInteger64);
    if (layer_.layer()->CreateField(&point) != OGRERR_NONE ||
        layer_.layer()->CreateField(&moves) != OGRERR_NONE) {
      return layer_.failure("cannot create the fields point and moves");
    }
    // All features in one transaction where the format has them.
    layer_.begin_features();
    return Status::ok();
  }

  // A new trajectory begins; the one before is written out.
  Status begin(std::size_t file, const int64_t* start) {
    // A failed flush does not stop the set-up below: the reader goes on handing cells to add(),
    // and flush() may have given line_ away, so a new line must exist in any case.
    Status flushed = flush();
    current_ = file;
    started_ = true;
    moves_ = 0;
    line_ = std::make_unique<OGRLineString>();
    if (start != nullptr) add(std::span<const int64_t>(start, 1));
    // The start is a vertex but not a move, and add() has just counted it. A start followed by 5
    // positions gives a line of 6 vertices and moves = 5.
    moves_ = 0;
    return flushed;
  }

  // Appends the centres of `cells`, which are indices into the framed grid, to the current line.
  // It relies on being called in the order of the positions, after begin().
  void add(std::span<const int64_t> cells) {
    const int64_t columns = raster_.grid.columns + 2;
    const int64_t have = line_->getNumPoints();
    // OGR counts a line's points in an int. The callback has no way to return an error, so the
    // overflow is noted here and the next flush() reports it.
    if (have + int64_t(cells.size()) > INT_MAX) {
      too_long_ = true;
      return;
    }
    // Grows the line once for the whole batch. FALSE skips zeroing the new points, as the loop
    // sets each of them.
    line_->setNumPoints(int(have + int64_t(cells.size())), FALSE);
    int vertex = int(have);
    for (const int64_t cell : cells) {
      // Taking 1 off removes the frame: with 3 raster columns, cell 13 is framed row 2, column 3,
      // thus raster row 1, column 2. A cell on the frame gives a centre just outside the raster,
      // so the track still shows it.
      const map_point centre = cell_centre(raster_.grid, cell / columns - 1, cell % columns - 1);
      line_->setPoint(vertex++, centre.x, centre.y);
    }
    moves_ += int64_t(cells.size());
  }

  // No begin() follows the last trajectory, so its line is written here before the layer is
  // finished. The file still has to be published through output().
  Status finish() {
    Status flushed = flush();
    if (!flushed.is_ok()) return flushed;
    return layer_.finish("tracks", ".gpkg");
  }

  pending_output* output() { return layer_.output(); }
  int64_t written() const { return written_; }

 private:
  // Writes the current line as one feature. Before the first begin() there is none, and started_
  // is cleared first so that the same trajectory cannot be written twice, even after an error.
  Status flush() {
    if (!started_) return Status::ok();
    started_ = false;
    const std::string& file = files_[current_];
    if (too_long_) {
      return Status::error(file + ": more positions than one line of " + path_ + " can hold");
    }
    OGRFeature feature(layer_.layer()->GetLayerDefn());
    const int64_t point = point_number(file);
    // A file name that yields no point number leaves the field unset instead of storing a negative
    // number.
    if (point >= 0) feature.SetField("point", GIntBig(point));
    feature.SetField("moves", GIntBig(moves_));
    // The feature takes ownership of the line, hence release(); line_ is null from here until the
    // next begin().
    feature.SetGeometryDirectly(line_.release());
    Status added = layer_.add(&feature, "the track of " + file);
    if (!added.is_ok()) return added;
    ++written_;
    return Status::ok();
  }

  const raster_file& raster_;
  const std::vector<std::string>& files_;
  vector_output layer_;
  std::string path_;
  bool started_ = false;
  // Set by add() and not cleared again: the error it leads to ends the export.
  bool too_long_ = false;
  std::size_t current_ = 0;
  int64_t moves_ = 0;
  int64_t written_ = 0;
  std::unique_ptr<OGRLineString> line_;
};

}  // namespace

namespace {

// Six figures whatever the size.
std::string figures(double value) {
  // Six figures with sign, point and exponent, as in -1.23457e-308, take 13 characters, so 32 are
  // enough.
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The float64 values of -visits (random_move_density -exact's expected
// visits or final points): 0 or more and finite, written as Float64.
Status export_values(const export_options& options, const raster_file& raster, grid_shape shape,
                     const std::vector<double>& values) {
  double total = 0, frame = 0;
  for (int64_t cell = 0; cell < shape.rows * shape.columns; ++cell) {
    const double value = values[static_cast<std::size_t>(cell)];
    // Written as !(value >= 0) so that NaN, for which every comparison is false, is refused along
    // with negative numbers; isfinite then catches infinity.
    if (!(value >= 0) || !std::isfinite(value)) {
      return Status::error(options.visits + ": " + figures(value) + " in row " +
                           std::to_string(cell / shape.columns + 1) + ", column " +
                           std::to_string(cell % shape.columns + 1) +
                           " is no expected number of visits (those are finite and 0 or more)");
    }
    total += value;
    const int64_t row = cell / shape.columns, column = cell % shape.columns;
    // The frame's share is summed apart for the note in the summary; `total` includes it.
    if (row == 0 || column == 0 || row == shape.rows - 1 || column == shape.columns - 1) {
      frame += value;
    }
  }
  gdal_output density_output;
  Status status =
      write_values_raster(values.data(), shape, raster, options.density, &density_output);
  if (!status.is_ok()) return status;
  pending_output* const written[] = {&density_output};
  status = publish_outputs(written);
  if (!status.is_ok()) return status;
  std::string summary = options.density + ": " + std::to_string(raster.grid.rows) + " rows by " +
                        std::to_string(raster.grid.columns) +
                        " columns of expected visits (Float64), " + figures(total) +
                        " visits from " + options.visits + "\n";
  if (frame > 0) {
    summary +=
        figures(frame) + " visits on the zero frame lie outside the raster: counted, not written\n";
  }
  write_all(STDOUT_FILENO, summary);
  return Status::ok();
}

// -visits: the counts of a visits file, or the float64 values of an exact
// run's, which must have the raster's grid and its zero frame, as the
// density raster.
Status export_visits(const export_options& options, const raster_file& raster, grid_shape shape) {
  const named_file inputs[] = {{options.raster, "-raster"}, {options.visits, "-visits"}};
  const named_file outputs[] = {{options.density, "-density"}};
  Status status = refuse_overwriting_inputs(inputs, outputs);
  // A -density that cannot be written is found before the visits are read.
  if (status.is_ok()) status = probe_output(options.density);
  if (!status.is_ok()) return status;
  visit_file file;
  status = read_visit_file(options.visits, &file);
  if (!status.is_ok()) return status;
  // A visits file carries the frame, so a raster of 2 by 3 needs one of 4 by 5. The cell indices
  // used below are right only when both sizes agree.
  if (file.rows != shape.rows || file.columns != shape.columns) {
    return Status::error(options.visits + ": " + std::to_string(file.rows) + " rows by " +
                         std::to_string(file.columns) + " columns, but " + options.raster +
                         " with the zero frame around it has " + std::to_string(shape.rows) +
                         " by " + std::to_string(shape.columns));
  }
  // An exact run's file has its numbers in `values`, any other in `counts`, so the two go separate
  // ways from here.
  if (file.float64) return export_values(options, raster, shape, file.values);
  const std::vector<uint64_t>& counts = file.counts;
  // The summary adds them up: a file no run writes (no run counts 2^64
  // visits) is refused rather than summed wrong.
  uint64_t total = 0;
  for (const uint64_t count : counts) {
    if (__builtin_add_overflow(total, count, &total)) {
      return Status::error(options.visits +
                           ": its counts add up to more than 2^64 - 1, which no run of "
                           "random_move_density counts");
    }
  }
  visit_density density(shape);
  // Counts on the frame are copied too: on_frame() reports them afterwards, and the raster writer
  // skips them.
  std::copy(counts.begin(), counts.end(), density.counts.begin());
  gdal_output density_output;
  const char* type_name = "";
  status = write_density_raster(density, raster, options.density, &density_output, &type_name);
  if (!status.is_ok()) return status;
  pending_output* const written[] = {&density_output};
  status = publish_outputs(written);
  if (!status.is_ok()) return status;
  std::string summary = options.density + ": " + std::to_string(raster.grid.rows) + " rows by " +
                        std::to_string(raster.grid.columns) + " columns of visit counts (" +
                        type_name + "), " + std::to_string(density.total()) + " visits from " +
                        options.visits + "\n";
  const uint64_t frame = on_frame(density);
  if (frame > 0) {
    summary += std::to_string(frame) +
               " visits on the zero frame lie outside the raster: counted, not written\n";
  }
  write_all(STDOUT_FILENO, summary);
  return Status::ok();
}

}  // namespace

// Runs one kind of export: links if there are any, else a visits file, else trajectories. The
// options are taken by value because the list of trajectories may be filled in here.
Status run_export(export_options options) {
  raster_file raster;
  Status status = open_raster(options.raster, &raster);
  if (!status.is_ok()) return status;
  const grid_shape shape{raster.grid.rows + 2, raster.grid.columns + 2};
  if (!options.links.links.empty()) return export_links(options.links, raster);
  if (!options.visits.empty()) return export_visits(options, raster, shape);
  if (options.trajectories.empty()) {
    // With no files named, the current folder is searched. This comes before the overwrite check,
    // so the files found are protected as inputs too.
    status = find_trajectory_files(".", &options.trajectories);
    if (!status.is_ok()) return status;
  }
  std::vector<named_file> inputs = {{options.raster, "-raster"},
                                    {options.coordinate, "-original_coordinate"}};
  for (const std::string& file : options.trajectories) inputs.push_back({file, "trajectory file"});
  const named_file outputs[] = {{options.density, "-density"}, {options.tracks, "-tracks"}};
  status = refuse_overwriting_inputs(inputs, outputs);
  // A -density that cannot be written is found before the trajectories are
  // read (the tracks are created before them).
  if (status.is_ok() && !options.density.empty()) status = probe_output(options.density);
  if (!status.is_ok()) return status;

  std::vector<int64_t> starts;
  if (!options.coordinate.empty()) {
    // Gives one start per trajectory file, in the same order, since on_file looks it up by the
    // file's index.
    status = start_cells(options.coordinate, options.trajectories, shape, &starts);
    if (!status.is_ok()) return status;
  }

  std::unique_ptr<visit_density> density;
  if (!options.density.empty()) density = std::make_unique<visit_density>(shape);
  std::unique_ptr<track_writer> tracks;
  if (!options.tracks.empty()) {
    tracks = std::make_unique<track_writer>(raster, options.trajectories);
    status = tracks->create(options.tracks);
    if (!status.is_ok()) return status;
  }

  trajectory_reader reader(shape);
  trajectory_sink sink;
  // The callbacks return nothing, so an error from begin() is kept here and looked at once the
  // reading is over.
  Status track_status = Status::ok();
  sink.on_file = [&](std::size_t file) {
    const int64_t* start = starts.empty() ? nullptr : &starts[file];
    // The start comes from the coordinate file, so it is counted apart from the cells the reader
    // delivers. The concurrent form is needed because parsing threads may be counting at the same
    // time.
    if (density && start != nullptr) density->add_concurrently(std::span<const int64_t>(start, 1));
    // After a failure no further track is begun, which keeps the first error from being
    // overwritten.
    if (tracks && track_status.is_ok()) track_status = tracks->begin(file, start);
  };
  // Building a line depends on the order of its vertices, while counting visits does not, so the
  // tracks use the ordered callback and the density the one that the parsing threads may call in
  // any order.
  if (tracks) sink.in_order = [&](std::span<const int64_t> cells) { tracks->add(cells); };
  if (density) {
    sink.any_order = [&](std::span<const int64_t> cells) { density->add_concurrently(cells); };
  }
  status = reader.read_files(options.trajectories, sink);
  if (!status.is_ok()) return status;
  // Checked before finish(), which would otherwise go on with a layer that lacks a track.
  if (!track_status.is_ok()) return track_status;
  if (tracks) {
    status = tracks->finish();
    if (!status.is_ok()) return status;
  }

  gdal_output density_output;
  const char* type_name = "";
  if (density) {
    status = write_density_raster(*density, raster, options.density, &density_output, &type_name);
    if (!status.is_ok()) return status;
  }
  // Both files are complete by now and are published together, so an error in writing the density
  // leaves no new track file either. An output not asked for is passed as null.
  pending_output* const written[] = {tracks ? tracks->output() : nullptr,
                                     density ? &density_output : nullptr};
  status = publish_outputs(written);
  if (!status.is_ok()) return status;

  std::string summary;
  if (density) {
    const uint64_t frame = on_frame(*density);
    // The total includes positions on the frame, and the starts when a coordinate file was given,
    // so it can exceed the sum of the raster's cells.
    summary += options.density + ": " + std::to_string(raster.grid.rows) + " rows by " +
               std::to_string(raster.grid.columns) + " columns of visit counts (" + type_name +
               "), " + std::to_string(density->total()) + " positions from " +
               std::to_string(options.trajectories.size()) + " trajectory files\n";
    if (frame > 0) {
      summary += std::to_string(frame) +
                 " positions on the zero frame lie outside the raster: counted, not written\n";
    }
  }
  if (tracks) summary += options.tracks + ": " + std::to_string(tracks->written()) + " tracks\n";
  write_all(STDOUT_FILENO, summary);
  return Status::ok();
}
