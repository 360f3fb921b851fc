// random_move_density_gdal.so: the raster door's GDAL operations
// (density/raster_module.h) over the georeference library's GDAL side: the
// band read as random_move_gis import reads it (georef/gdal/band_reader.h),
// the sites placed as import places them (georef/gdal/points.h), the patch
// and mortality layers read as import reads them (georef/gdal/layer_set.h),
// and the GeoTIFF outputs (georef/gdal/visit_raster.h).
#include "density/raster_module.h"

#include <memory>
#include <utility>

#include "georef/gdal/band_reader.h"
#include "georef/gdal/gdal_output.h"
#include "georef/gdal/gdal_session.h"
#include "georef/gdal/layer_set.h"
#include "georef/gdal/points.h"
#include "georef/gdal/raster.h"
#include "georef/gdal/visit_raster.h"

namespace {

// A function's static is initialised once, even when threads arrive together, so start_gdal runs
// at the first call alone. The comma only gives the initialiser a value to keep.
void start_gdal_once() {
  static const bool started = (start_gdal(), true);
  (void)started;
}

// What one landscape handle carries between calls: open_raster_file fills `raster`, open_band
// opens `reader` on it, read_band fills `found`, and the outputs later use `raster` and `found`.
// The calls must come in that order.
struct landscape {
  raster_file raster;
  band_reader reader;
  framed_band found;
};

// The casts are unchecked: a handle must come from the matching _new function of this module, and
// a landscape's must not be passed where an output's is expected.
landscape& landscape_of(void* handle) { return *static_cast<landscape*>(handle); }
const landscape& landscape_of(const void* handle) { return *static_cast<const landscape*>(handle); }
gdal_output& output_of(void* handle) { return *static_cast<gdal_output*>(handle); }

// The caller owns the handle and gives it back through landscape_delete, so that the object is
// created and destroyed inside this module, the caller never needing its type.
void* landscape_new() { return new landscape; }
void landscape_delete(void* handle) { delete static_cast<landscape*>(handle); }

void open_raster_file(void* handle, const std::string* path, Status* result) {
  start_gdal_once();
  *result = open_raster(*path, &landscape_of(handle).raster);
}

// The meaning crosses the table as an int: 0 reads the band as fitness, anything else as
// resistance.
void open_band(void* handle, int64_t band, int resistance, Status* result) {
  landscape& l = landscape_of(handle);
  *result = l.reader.open(l.raster, band,
                          resistance != 0 ? value_meaning::kResistance : value_meaning::kFitness);
}

void place_raster_sites(void* handle, const std::string* points, std::vector<placed_site>* sites,
                        Status* result) {
  *result = place_sites(*points, landscape_of(handle).raster, sites);
}

// Answers from the grid of the opened raster, so it needs open_raster_file but no band.
void grid_size(const void* handle, int64_t* rows, int64_t* columns) {
  const georef& grid = landscape_of(handle).raster.grid;
  *rows = grid.rows;
  *columns = grid.columns;
}

// Besides filling the caller's cells it keeps `found` in the handle, which write_cells needs when
// the answer is written.
void read_band(void* handle, int64_t threads, double* framed, Status* result) {
  landscape& l = landscape_of(handle);
  *result = read_framed_band(l.reader, threads, framed, &l.found);
}

void read_layers(void* handle, const layer_paths* paths, std::vector<int32_t>* patches,
                 std::vector<double>* mortality, std::string* warnings, Status* result) {
  const landscape& l = landscape_of(handle);
  // Read into a local set first, so that a failure leaves the caller's vectors and warnings as
  // they were.
  layer_set layers;
  *result = read_layer_set(*paths, l.raster, &layers);
  // On success the warnings are worked out before the moves, as they are drawn from `layers`,
  // which the moves empty. Both vectors are replaced, even the one whose path was empty.
  if (!result->is_ok()) return;
  *warnings = layer_set_warnings(*paths, l.raster, layers);
  *patches = std::move(layers.patches);
  *mortality = std::move(layers.mortality);
}

void* output_new() { return new gdal_output; }
void output_delete(void* handle) { delete static_cast<gdal_output*>(handle); }

// Starts GDAL here too, so that an output does not depend on a raster having been opened first; a
// repeated start does nothing.
void output_begin(void* handle, const std::string* path, Status* result) {
  start_gdal_once();
  *result = begin_visit_raster(*path, &output_of(handle));
}

// The body shared by the three kinds of cells. `on` must have been through read_band, since its
// raster and found.cells go to the writer. The type name the writer reports is not used here.
template <class Cells>
void write_cells(void* handle, const void* on, const Cells& cells, Status* result) {
  const landscape& l = landscape_of(on);
  const char* type_name = nullptr;
  *result = write_visit_raster(cells, l.raster, l.found.cells, &output_of(handle), &type_name);
}

// The table holds plain function pointers, which cannot point to a template, so each kind of cells
// has its own entry that forwards to write_cells.
void output_write_pieces(void* handle, const void* on, const visit_pieces* counts, Status* result) {
  write_cells(handle, on, *counts, result);
}
void output_write_counts(void* handle, const void* on, const uint64_t* counts, Status* result) {
  write_cells(handle, on, counts, result);
}
void output_write_values(void* handle, const void* on, const double* values, Status* result) {
  write_cells(handle, on, values, result);
}

void output_publish(void* handle, Status* result) { *result = output_of(handle).publish(); }
void output_withdraw(void* handle) { output_of(handle).withdraw(); }

// The entries are matched by position, so they must keep the order of raster_module_table. The
// compiler would not notice a swap of two with the same signature, such as landscape_delete and
// output_withdraw.
const raster_module_table kTable = {
    kRasterModuleVersion,
    landscape_new,
    landscape_delete,
    open_raster_file,
    open_band,
    place_raster_sites,
    grid_size,
    read_band,
    read_layers,
    output_new,
    output_delete,
    output_begin,
    output_write_pieces,
    output_write_counts,
    output_write_values,
    output_publish,
    output_withdraw,
};

}  // namespace

// C linkage and default visibility keep the name plain and exported, so that it can be looked up
// once the library is loaded. The table is static: the caller must not free it, and it lasts as
// long as the module stays loaded.
extern "C" __attribute__((visibility("default"))) const raster_module_table*
random_move_raster_module() {
  return &kTable;
}
