// The choice between a patch raster and patch polygons, and the warnings of
// the cells a layer raster does not cover.
#include "georef/gdal/layer_set.h"

#include "georef/layer_placement.h"

// Reads the layers that have a path, patches before mortality, and stops at the first failure; a
// patch field selects polygons instead of a raster. The counts of uncovered cells stay in
// `layers`, from which layer_set_warnings() makes its text, so it needs the same paths and a read
// that succeeded.
Status read_layer_set(const layer_paths& paths, const raster_file& landscape, layer_set* layers) {
  Status status = Status::ok();
  if (!paths.patches.empty()) {
    status = paths.patch_field.empty()
                 ? patches_from_raster(paths.patches, landscape, &layers->patches,
                                       &layers->patches_origin)
                 : patches_from_polygons(paths.patches, paths.patch_field, landscape,
                                         &layers->patches, &layers->patches_origin);
  }
  if (status.is_ok() && !paths.mortality.empty()) {
    status = mortality_from_raster(paths.mortality, landscape, &layers->mortality,
                                   &layers->mortality_origin);
  }
  return status;
}

std::string layer_set_warnings(const layer_paths& paths, const raster_file& landscape,
                               const layer_set& layers) {
  std::string text;
  const int64_t cells = landscape.grid.rows * landscape.grid.columns;
  // Polygons are left out because their burn counts no outside cells. An empty vector means the
  // layer was not asked for.
  if (!layers.patches.empty() && paths.patch_field.empty()) {
    text += outside_warning(landscape.path, paths.patches, cells, layers.patches_origin.outside,
                            "no patch");
  }
  if (!layers.mortality.empty()) {
    text += outside_warning(landscape.path, paths.mortality, cells, layers.mortality_origin.outside,
                            "chance 0");
  }
  return text;
}
