// random_move_gis import's -patches and -mortality: patches and chances of
// death on the map, read as random_move_density -raster reads them
// (georef/gdal/layer_set.h), written as the patch and mortality files of
// random_move_density, on the landscape raster's grid.
#ifndef RANDOM_MOVE_GIS_LAYER_IMPORT_H_
#define RANDOM_MOVE_GIS_LAYER_IMPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "georef/gdal/layer_set.h"
#include "georef/gdal/raster.h"
#include "gis/import.h"
#include "platform/output_file.h"

// The layers read, framed, before any output is written.
using imported_layers = layer_set;

// Reads the layers the options name onto the raster's grid; a refused value
// or a layer that cannot be placed stops here.
Status read_layers(const import_options& options, const raster_file& raster,
                   imported_layers* layers);

// Writes the layers read into their files, opened by the caller: ids as
// decimal integers, chances as the shortest decimal that reads back to the
// same double, one row of the framed grid a line, fields joined by spaces.
Status write_layers(const imported_layers& layers, int64_t width, output_file* patches,
                    output_file* mortality);

// The summary's lines for them, and the warnings (cells outside a layer).
std::string layers_summary(const import_options& options, const raster_file& raster,
                           const imported_layers& layers);
std::string layers_warnings(const import_options& options, const raster_file& raster,
                            const imported_layers& layers);

#endif  // RANDOM_MOVE_GIS_LAYER_IMPORT_H_
