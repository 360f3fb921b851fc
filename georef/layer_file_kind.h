// Whether a patch or mortality layer named beside a landscape raster is a
// patch or mortality file (the matrix file format) or a GIS layer (a raster
// GDAL reads, or polygons with a patch field), decided before any of it is
// read, so that a run whose layers are matrix files reads them with the
// matrix reader, in its words, whatever the landscape is.
//
// A folder (a shapefile's, a FileGDB) and a name of GDAL's virtual file
// systems (/vsizip/..., /vsicurl/...) are GIS layers. Any other layer is a
// matrix file when its name ends in .txt (in any case), when it cannot be
// opened or is empty (the matrix reader then says why), or
// when its first field, the bytes before the first space, tab or line end,
// is empty or reads as a number of the fitness values' grammar
// (base/parse_float.h). Every raster and vector format starts otherwise: a
// GeoTIFF with "II*" or "MM", a GeoPackage with "SQLite format 3", an ASCII
// grid with "ncols", GeoJSON with "{", a shapefile with zero bytes.
//
// Reads at most the first 4 KiB of the file; safe on any thread.
#ifndef RANDOM_MOVE_GEOREF_LAYER_FILE_KIND_H_
#define RANDOM_MOVE_GEOREF_LAYER_FILE_KIND_H_

#include <string>
#include <string_view>

// The rule above, for a file's name and the first bytes of its content.
bool starts_as_matrix_file(std::string_view path, std::string_view head);

// The rule above, for the file at `path`.
bool is_matrix_file(const std::string& path);

#endif  // RANDOM_MOVE_GEOREF_LAYER_FILE_KIND_H_
