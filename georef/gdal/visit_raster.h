// A visit-type output as a GeoTIFF on the grid of the raster the landscape
// came from: the counts of a sampling study (uint64) or the expected visits
// of an exact one (float64), one value a cell, written with the raster's
// size, geotransform and coordinate system, and NoData where its band has
// NoData. random_move_density writes its -out (and every other output of
// one value a cell) this way when the name ends in .tif or .tiff.
//
// The output goes through gdal_output (georef/gdal/gdal_output.h): begun
// before the walk (a folder missing or not writable is found then), written
// under the temporary name, closed and checked, and published by the
// caller. Not thread-safe: GDAL's dataset is written from one thread.
#ifndef RANDOM_MOVE_GEOREF_GDAL_VISIT_RASTER_H_
#define RANDOM_MOVE_GEOREF_GDAL_VISIT_RASTER_H_

#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "georef/gdal/band_reader.h"
#include "georef/gdal/gdal_output.h"
#include "georef/gdal/raster.h"
#include "georef/geotiff_name.h"

// Cells handed out a piece at a time: fills out[0 .. n) with the values of
// cells first to first + n - 1 of the framed grid, row by row. Called from
// the writing thread only.
template <class Cell>
using cell_pieces = std::function<void(int64_t first, int64_t n, Cell* out)>;

// Begins the output `path` in `output` (gdal_output::begin), once GDAL is
// known to have its GeoTIFF driver: call it before the walk.
Status begin_visit_raster(const std::string& path, gdal_output* output);

// Writes the cells, (rows + 2) x (columns + 2) of the framed grid of
// `raster`'s band, into the begun `output` and closes it; the cells on the
// frame, outside the raster, are not written. Counts take UInt32 cells
// (NoData 4294967295) while every count lies below 2^32 - 1, UInt64 cells
// (NoData 2^64 - 1) otherwise; float64 values take Float64 cells (NoData
// NaN). The NoData value is set, and written in the NoData cells, only
// when `no_data` names some. *type_name says which cells were written.
// The coordinate system is read back from the file and compared
// (gis/srs_check.h).
Status write_visit_raster(const cell_pieces<uint64_t>& cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name);
Status write_visit_raster(const cell_pieces<double>& cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name);
// The same of cells held whole.
Status write_visit_raster(const uint64_t* cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name);
Status write_visit_raster(const double* cells, const raster_file& raster,
                          const no_data_cells& no_data, gdal_output* output,
                          const char** type_name);

#endif  // RANDOM_MOVE_GEOREF_GDAL_VISIT_RASTER_H_
