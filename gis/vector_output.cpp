// The two ways a vector layer reaches its file, and the checks at its end.
#include "gis/vector_output.h"

#include <cpl_vsi.h>
#include <unistd.h>

#include <cstdio>

#include "base/path_error.h"
#include "georef/gdal/gdal_session.h"
#include "gis/srs_check.h"
#include "platform/write_all.h"

namespace {

// "out/tracks.gpkg" gives "tracks". A name whose only dot comes first is kept whole.
std::string stem_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// streaming_ is still set only if close_stream() has not run. The dataset is closed while the
// redirection holds, since closing may write more bytes through stream_write; standard output is
// restored after that.
vector_output::~vector_output() {
  if (!streaming_) return;
  CPLPushErrorHandler(CPLQuietErrorHandler);  // the failure is reported already
  streamed_.reset();
  CPLPopErrorHandler();
  CPLErrorReset();
  VSIStdoutSetRedirection(std::fwrite, stdout);
}

Status vector_output::create(const std::string& path, const output_format& format,
                             OGRwkbGeometryType geometry) {
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver);
  if (driver == nullptr) {
    return Status::error(path + ": GDAL lacks the driver " + std::string(format.driver));
  }
  path_ = path;
  format_ = &format;
  CPLErrorReset();
  std::string writing;
  GDALDataset* dataset = nullptr;
  if (format.reports_failures) {
    Status made = output_.begin(path, &writing);
    if (!made.is_ok()) return made;
    made = output_.adopt(driver->Create(writing.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!made.is_ok()) return made;
    dataset = output_.dataset();
  } else {
    // The driver writes through /vsistdout/, which hands every byte to
    // stream_write: a file of ours, whose every write is checked.
    Status made = stream_.open(path);
    if (!made.is_ok()) return made;
    // Set before the redirection, so that the destructor undoes it if a later step fails.
    streaming_ = streamed_to_ = true;
    // The FILE pointer is just a carrier for `this`, which stream_write casts back. The object
    // must therefore stay at its address while it streams.
    VSIStdoutSetRedirection(stream_write, reinterpret_cast<FILE*>(this));
    streamed_.reset(driver->Create("/vsistdout/", 0, 0, 0, GDT_Unknown, nullptr));
    if (!streamed_) {
      return Status::io_error("cannot create " + path + ": " + gdal_reason("the driver refused it"),
                              0);
    }
    dataset = streamed_.get();
  }
  // A shapefile's layer takes the name of its file; elsewhere the layer is
  // named after the output.
  const std::string name =
      std::string(format.driver) == "ESRI Shapefile" ? stem_of(writing) : stem_of(path);
  layer_ = dataset->CreateLayer(name.c_str(), const_cast<OGRSpatialReference*>(raster_.srs),
                                geometry, nullptr);
  if (layer_ == nullptr) return failure("cannot create its layer");
  return Status::ok();
}

void vector_output::begin_features() {
  GDALDataset* dataset = streaming_ ? streamed_.get() : output_.dataset();
  // A format without transactions refuses this, which is no error: the features are then added
  // without one and finish() skips the commit.
  in_transaction_ = dataset->StartTransaction() == OGRERR_NONE;
}

Status vector_output::add(OGRFeature* feature, const std::string& what) {
  // CreateFeature does not take ownership, so the caller still frees the feature or uses it again.
  if (layer_->CreateFeature(feature) != OGRERR_NONE) return failure("cannot add " + what);
  return Status::ok();
}

Status vector_output::failure(const std::string& what) {
  return Status::io_error(
      "write " + path_ + ": " + what + ": " +
          (format_->reports_failures ? output_.reason("failed") : gdal_reason("failed")),
      0);
}

// The order matters: the commit needs an open dataset, and the coordinate system can be read back
// only from a closed, complete file.
Status vector_output::finish(const char* what, const char* format) {
  if (in_transaction_) {
    GDALDataset* dataset = streaming_ ? streamed_.get() : output_.dataset();
    if (dataset->CommitTransaction() != OGRERR_NONE) return failure("cannot commit its features");
  }
  Status closed = streaming_ ? close_stream() : output_.close();
  if (!closed.is_ok()) return closed;
  // close_stream() has cleared streaming_ by now, so streamed_to_ tells which of the two outputs
  // holds the file.
  return check_written_srs(raster_, path_, streamed_to_ ? stream_.writing() : output_.writing(),
                           true, what, format);
}

pending_output* vector_output::output() {
  return format_->reports_failures ? static_cast<pending_output*>(&output_) : &stream_;
}

Status vector_output::close_stream() {
  // Leaves only errors raised by the closing itself for the check below.
  CPLErrorReset();
  streamed_.reset();  // writes the end of the file
  VSIStdoutSetRedirection(std::fwrite, stdout);
  streaming_ = false;
  // Tested before GDAL's own error because it holds the errno of the write that failed first.
  if (stream_error_ != 0) return path_failure("write", path_, stream_error_);
  if (CPLGetLastErrorType() >= CE_Failure) return failure("cannot close it");
  return stream_.close();
}

// Keeps the contract of fwrite, which it stands in for: the result counts items, not bytes. With
// size 4 and count 10 it writes 40 bytes and returns 10, or 0 on failure.
size_t vector_output::stream_write(const void* data, size_t size, size_t count, FILE* closure) {
  auto* self = reinterpret_cast<vector_output*>(closure);
  // After a failed write nothing more is written, which keeps the first errno and puts no later
  // bytes behind a gap.
  if (self->stream_error_ == 0) {
    self->stream_error_ = write_all(self->stream_.fd(),
                                    std::string_view(static_cast<const char*>(data), size * count));
  }
  return self->stream_error_ == 0 ? count : 0;
}
