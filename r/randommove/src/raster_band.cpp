// Reading a file-backed terra raster's band through the georeference
// library's band reader (the reader of random_move_density -raster and
// random_move_gis import): NoData never entered, the zero frame added, a
// value no fitness can be refused in the import's words. The band is read
// only when terra would read the same values from it: a north-up band of
// the raster's size, unscaled, whose NoData is its nodata value or none;
// otherwise R reads the raster through terra, as for a raster in memory.
#include "raster_band.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "conditions.h"
#include "georef/gdal/band_reader.h"
#include "georef/gdal/raster.h"
#include "georef/gdal/typed_band.h"
#include "platform/parallel.h"

namespace {

// The tag of the external pointers that hold a band grid.
const char* const kBandTag = "randommove_band_grid";

const typed_framed_band* band_of(SEXP fitness) {
  if (TYPEOF(fitness) != EXTPTRSXP || R_ExternalPtrTag(fitness) != Rf_install(kBandTag)) {
    return nullptr;
  }
  const auto* band = static_cast<const typed_framed_band*>(R_ExternalPtrAddr(fitness));
  if (band == nullptr) stop_with("fitness: the raster's band grid is gone (a saved session?)");
  return band;
}

void free_band(SEXP pointer) {
  delete static_cast<typed_framed_band*>(R_ExternalPtrAddr(pointer));
  R_ClearExternalPtr(pointer);
}

// GDAL's errors go to the failing call's status, not to terra's handler or
// to standard error, while the band is read.
class quiet_gdal {
 public:
  quiet_gdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~quiet_gdal() { CPLPopErrorHandler(); }
  quiet_gdal(const quiet_gdal&) = delete;
  quiet_gdal& operator=(const quiet_gdal&) = delete;
};

}  // namespace

fitness_view landscape_values(SEXP fitness, R_xlen_t* size) {
  if (const typed_framed_band* band = band_of(fitness)) {
    *size = R_xlen_t(band->rows * band->columns);
    return band->view();
  }
  *size = Rf_xlength(fitness);
  if (TYPEOF(fitness) == INTSXP)
    return fitness_view(reinterpret_cast<const int32_t*>(INTEGER(fitness)));
  if (TYPEOF(fitness) != REALSXP) stop_with("fitness must be numeric");
  return fitness_view(static_cast<const double*>(REAL(fitness)));
}

no_value_cells::no_value_cells(SEXP no_data) {
  if (const typed_framed_band* band = band_of(no_data)) {
    band_ = band;
  } else if (TYPEOF(no_data) == LGLSXP) {
    logical_ = LOGICAL(no_data);
  } else {
    stop_with("no_data must be a logical vector or a band grid");
  }
}

bool no_value_cells::operator()(R_xlen_t i) const {
  if (logical_ != nullptr) return logical_[i] == 1;
  const no_data_cells& cells = static_cast<const typed_framed_band*>(band_)->no_value;
  return !cells.empty() && cells.is_no_data(int64_t(i) / cells.columns, int64_t(i) % cells.columns);
}

// Band `band` of the raster file `path`, framed in its own type, as an
// external pointer; NULL when terra would read other values from it than
// the band reader (a rotated or resized grid, a scaled band, NoData from a
// mask or an alpha band), so that R reads it through terra instead.
// `transform` is terra's geotransform of the raster, `rows` and `columns`
// its size: the refusals name cells by it, as terra's route does.
// [[Rcpp::export(name = ".read_band_grid")]]
SEXP read_band_grid_cpp(std::string path, double band, Rcpp::NumericVector transform, double rows,
                        double columns) {
  GDALAllRegister();  // terra has registered them; this costs nothing then
  const quiet_gdal quiet;
  raster_file raster;
  stop_on(open_raster(path, &raster));
  if (transform.size() != 6) stop_with("a geotransform has 6 coefficients");
  const std::array<double, 6>& own = raster.grid.transform;
  if (!raster.has_transform || own[2] != 0 || own[4] != 0 || raster.grid.rows != int64_t(rows) ||
      raster.grid.columns != int64_t(columns) || band < 1 ||
      band > raster.dataset->GetRasterCount()) {
    return R_NilValue;
  }
  GDALRasterBand* file_band = raster.dataset->GetRasterBand(int(band));
  const int mask = file_band->GetMaskFlags();
  if (mask != GMF_ALL_VALID && mask != GMF_NODATA) return R_NilValue;
  // A signed byte band of GDAL before 3.7 is a Byte band so marked, whose
  // values RasterIO gives unsigned.
  const char* pixels = file_band->GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
  if (pixels != nullptr && std::string(pixels) == "SIGNEDBYTE") return R_NilValue;
  for (int k = 0; k < 6; ++k) raster.grid.transform[std::size_t(k)] = transform[k];
  band_reader reader;
  stop_on(reader.open(raster, int64_t(band), value_meaning::kFitness));
  if (reader.scaled()) return R_NilValue;
  auto grid = std::make_unique<typed_framed_band>();
  stop_on(read_typed_framed_band(reader, usable_cpus(), grid.get()));
  SEXP pointer = PROTECT(R_MakeExternalPtr(grid.release(), Rf_install(kBandTag), R_NilValue));
  R_RegisterCFinalizerEx(pointer, free_band, static_cast<Rboolean>(1));  // also at exit
  UNPROTECT(1);
  return pointer;
}

// The element type a band grid keeps its values in ("float32", "int16",
// ...), for the tests and the docs' note on which route was taken.
// [[Rcpp::export(name = ".band_grid_type")]]
std::string band_grid_type_cpp(SEXP grid) {
  const typed_framed_band* band = band_of(grid);
  if (band == nullptr) stop_with("not a band grid");
  return std::string(fitness_type_name(band->type));
}

// The raster's cells (no frame), row by row, of `values` (framed, rows x
// columns, row by row), NA where the raster has no value (`no_data`).
// [[Rcpp::export(name = ".interior_cells")]]
Rcpp::NumericVector interior_cells_cpp(Rcpp::NumericVector values, double rows, double columns,
                                       SEXP no_data) {
  const auto r = R_xlen_t(rows), c = R_xlen_t(columns);
  if (values.size() != r * c || r < 2 || c < 2) stop_with("values of no framed grid");
  const no_value_cells none(no_data);
  Rcpp::NumericVector cells(Rcpp::no_init((r - 2) * (c - 2)));
  R_xlen_t at = 0;
  for (R_xlen_t row = 1; row + 1 < r; ++row) {
    const double* in = values.begin() + row * c + 1;
    for (R_xlen_t column = 0; column + 2 < c; ++column, ++at) {
      cells[at] = none(at) ? NA_REAL : in[column];
    }
  }
  return cells;
}
