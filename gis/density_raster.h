// The visit counts of a run, or its expected visits (float64), as a raster
// on the grid of the raster the landscape came from: same size,
// geotransform and coordinate system.
#ifndef RANDOM_MOVE_GIS_DENSITY_RASTER_H_
#define RANDOM_MOVE_GIS_DENSITY_RASTER_H_

#include <cstdint>
#include <string>

#include "base/status.h"
#include "georef/gdal/gdal_output.h"
#include "georef/gdal/raster.h"
#include "grid/grid_shape.h"
#include "trajectory/density.h"

// The sum of the counts on the zero frame, which lies outside the raster.
uint64_t on_frame(const visit_density& density);

// Writes the counts inside the frame to a temporary dataset of `output`, in
// the format of `path`'s extension, and closes it; `output` publishes it.
// The cells are UInt32, or Float64 when a count does not fit (counts beyond
// 2^53, which a double does not hold exactly, are refused); an ESRI ASCII
// grid holds Int32, which GDAL reads back as an integer band, and refuses
// counts beyond 2^31 - 1. *type_name says which. The coordinate system is
// read back from the written file: one the format cannot carry exactly (an
// .img or .asc that loses the datum shift) is refused, naming the change.
Status write_density_raster(const visit_density& density, const raster_file& raster,
                            const std::string& path, gdal_output* output, const char** type_name);

// The same for float64 values of every cell of `shape` (the frame
// included, as random_move_density -exact writes them): a Float64 raster
// of the values inside the frame.
Status write_values_raster(const double* values, grid_shape shape, const raster_file& raster,
                           const std::string& path, gdal_output* output);

#endif  // RANDOM_MOVE_GIS_DENSITY_RASTER_H_
