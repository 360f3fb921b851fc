// random_move_gis export -links: the connectivity table of
// random_move_density -connectivity as a line layer on the map, one line
// from the centre of each row's source patch to the centre of its
// destination, with the table's fields as attributes, so that the network
// of patches shows over the landscape. A patch's centre is the centroid of
// its cells' centres in the raster's coordinate system; a row whose source
// is 0 (points that started outside every patch) has no line, only its
// fields.
#ifndef RANDOM_MOVE_GIS_LINKS_EXPORT_H_
#define RANDOM_MOVE_GIS_LINKS_EXPORT_H_

#include <string>

#include "base/status.h"
#include "georef/gdal/raster.h"

struct links_options {
  std::string patches;       // the patch file of the run
  std::string connectivity;  // its table
  std::string links;         // the line layer to write
  std::string format;        // a GDAL driver's short name; empty: by the extension
};

// Writes the layer, and a summary on standard output.
Status export_links(const links_options& options, const raster_file& raster);

#endif  // RANDOM_MOVE_GIS_LINKS_EXPORT_H_
