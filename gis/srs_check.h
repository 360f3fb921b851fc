// Whether an output carries the coordinate system of the raster it lies
// on. The written file is read back, since some formats lose a datum shift,
// or the whole system, without a word: ERDAS Imagine and the .prj of an
// ASCII grid or a shapefile drop a seven-parameter shift, and GeoJSON names
// only an EPSG code, so that a system without one reads back as WGS 84.
#ifndef RANDOM_MOVE_GIS_SRS_CHECK_H_
#define RANDOM_MOVE_GIS_SRS_CHECK_H_

#include <ogr_spatialref.h>

#include <string>

#include "base/status.h"
#include "georef/gdal/raster.h"

// Empty when `written` places every point where `source` does: the same
// projection, ellipsoid and datum shift, whatever the names. Else what
// would change, e.g. "its datum shift +towgs84=... would read back as
// none".
std::string srs_change(const OGRSpatialReference* source, const OGRSpatialReference* written);

// Opens `writing`, the file written for `path`, as a raster (or, with
// `vector`, its first layer) and compares its coordinate system with the
// raster's. The refusal reads "PATH cannot carry the coordinate system of
// RASTER exactly: CHANGE; write the WHAT as FORMAT".
Status check_written_srs(const raster_file& raster, const std::string& path,
                         const std::string& writing, bool vector, const char* what,
                         const char* format);

#endif  // RANDOM_MOVE_GIS_SRS_CHECK_H_
