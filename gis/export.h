// random_move_gis export: a finished run back onto the raster's map, as a
// raster of visit counts and as a line layer of the trajectories, or the
// links between patches as a line layer.
#ifndef RANDOM_MOVE_GIS_EXPORT_H_
#define RANDOM_MOVE_GIS_EXPORT_H_

#include <string>
#include <vector>

#include "base/status.h"
#include "gis/links_export.h"

struct export_options {
  std::string raster;
  std::string coordinate;                 // empty: the starts are not known
  std::string density;                    // empty: not written
  std::string tracks;                     // empty: not written
  std::vector<std::string> trajectories;  // empty: every pK.txt here
  // A visits file of random_move_density (text or .npy), the frame
  // included, written as -density in place of counting trajectory files.
  std::string visits;  // empty: the trajectory files are counted
  // The links of random_move_density -connectivity (gis/links_export.h),
  // in place of everything above.
  links_options links;  // links.links empty: none
};

// Writes the outputs asked for, all or none, and a summary on standard
// output.
Status run_export(export_options options);

#endif  // RANDOM_MOVE_GIS_EXPORT_H_
