// A vector layer written as every output is (georef/gdal/gdal_output.h): the
// dataset under a temporary name or, for a driver that reports no failed
// write, streamed through /vsistdout/ into a file of ours whose every write
// is checked; all features in one transaction where the format has them;
// and, once closed, the coordinate system read back and compared with the
// raster's. The tracks and the links of random_move_gis export are written
// through it.
//
// Not thread-safe. /vsistdout/ is redirected while a streamed layer is
// being written, so one streamed layer at a time.
#ifndef RANDOM_MOVE_GIS_VECTOR_OUTPUT_H_
#define RANDOM_MOVE_GIS_VECTOR_OUTPUT_H_

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <string>

#include "base/status.h"
#include "georef/gdal/gdal_output.h"
#include "georef/gdal/raster.h"
#include "gis/formats.h"
#include "platform/output_file.h"

class vector_output {
 public:
  explicit vector_output(const raster_file& raster) : raster_(raster) {}
  vector_output(const vector_output&) = delete;
  vector_output& operator=(const vector_output&) = delete;
  ~vector_output();

  // Creates `path` with the format's driver and one layer of `geometry` in
  // the raster's coordinate system, named after the file.
  Status create(const std::string& path, const output_format& format, OGRwkbGeometryType geometry);
  OGRLayer* layer() const { return layer_; }
  // Starts the transaction of the features (after the fields are made).
  void begin_features();
  // Adds the feature; a refusal names `what`.
  Status add(OGRFeature* feature, const std::string& what);
  // "write PATH: WHAT: GDAL's reason".
  Status failure(const std::string& what);
  // Commits, closes and checks the coordinate system read back; `what` and
  // `format` name the output and the format to use instead in the refusal
  // (srs_check.h).
  Status finish(const char* what, const char* format);
  pending_output* output();

 private:
  Status close_stream();
  static size_t stream_write(const void* data, size_t size, size_t count, FILE* closure);

  const raster_file& raster_;
  std::string path_;
  const output_format* format_ = nullptr;
  gdal_output output_;
  // A format whose driver reports no failed write goes through these.
  output_file stream_;
  GDALDatasetUniquePtr streamed_;
  bool streaming_ = false;    // the driver is writing into stream_
  bool streamed_to_ = false;  // stream_ holds the output
  int stream_error_ = 0;      // errno of the first failed write
  OGRLayer* layer_ = nullptr;
  bool in_transaction_ = false;
};

#endif  // RANDOM_MOVE_GIS_VECTOR_OUTPUT_H_
