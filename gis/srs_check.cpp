// Coordinate systems compared by what they do to a point.
#include "gis/srs_check.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "georef/georef.h"

namespace {

std::string towgs84_text(const double* shift) {
  std::string text = "+towgs84=";
  for (int i = 0; i < 7; ++i) {
    if (i > 0) text += ',';
    text += number_text(shift[i]);
  }
  return text;
}

std::string proj_text(const OGRSpatialReference* srs) {
  char* text = nullptr;
  std::string proj;
  if (srs->exportToProj4(&text) == OGRERR_NONE && text != nullptr) proj = text;
  CPLFree(text);
  return proj;
}

// A PROJ string without its +towgs84 term.
std::string without_shift(const std::string& proj) {
  const std::size_t at = proj.find("+towgs84=");
  if (at == std::string::npos) return proj;
  const std::size_t end = proj.find(' ', at);
  return proj.substr(0, at) + (end == std::string::npos ? "" : proj.substr(end + 1));
}

// The seven numbers of a PROJ string's +towgs84 term (three given alone
// leave the rotations and the scale 0).
bool shift_in(const std::string& proj, double* shift) {
  const std::size_t at = proj.find("+towgs84=");
  if (at == std::string::npos) return false;
  const char* text = proj.c_str() + at + 9;
  std::fill(shift, shift + 7, 0.0);
  for (int i = 0; i < 7; ++i) {
    char* end = nullptr;
    shift[i] = std::strtod(text, &end);
    if (end == text) return i > 0;
    text = end;
    if (*text != ',') return true;
    ++text;
  }
  return true;
}

// The seven parameters alike to far below a millimetre: a format may keep
// them in fewer digits than a double holds.
bool same_shift(const double* a, const double* b) {
  for (int i = 0; i < 7; ++i) {
    if (std::fabs(a[i] - b[i]) > 1e-9 * std::max(1.0, std::fabs(a[i]))) return false;
  }
  return true;
}

}  // namespace

std::string srs_change(const OGRSpatialReference* source, const OGRSpatialReference* written) {
  if (source == nullptr) return "";
  if (written == nullptr || written->IsEmpty()) return "it would hold no coordinate system";
  // The PROJ string holds what moves a point (projection, ellipsoid, datum
  // shift, units) and none of the names, which formats rename freely.
  const std::string before = proj_text(source);
  const std::string after = proj_text(written);
  const bool same_system =
      (!before.empty() && without_shift(before) == without_shift(after)) || source->IsSame(written);
  if (!same_system) {
    return "it would read back as " + (after.empty() ? srs_name(written) : after) + " instead of " +
           (before.empty() ? srs_name(source) : before);
  }
  // An EPSG system's shift may come from PROJ's database, and show only in
  // its PROJ string.
  double from[7] = {}, to[7] = {};
  const bool had = source->GetTOWGS84(from, 7) == OGRERR_NONE || shift_in(before, from);
  const bool has = written->GetTOWGS84(to, 7) == OGRERR_NONE || shift_in(after, to);
  if (had && (!has || !same_shift(from, to))) {
    return "its datum shift " + towgs84_text(from) + " would read back as " +
           (has ? towgs84_text(to) : std::string("none"));
  }
  if (!had && has && std::any_of(to, to + 7, [](double value) { return value != 0; })) {
    return "it would gain the datum shift " + towgs84_text(to);
  }
  return "";
}

Status check_written_srs(const raster_file& raster, const std::string& path,
                         const std::string& writing, bool vector, const char* what,
                         const char* format) {
  if (raster.srs == nullptr) return Status::ok();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDatasetUniquePtr written(GDALDataset::Open(
      writing.c_str(), (vector ? GDAL_OF_VECTOR : GDAL_OF_RASTER) | GDAL_OF_READONLY));
  const OGRSpatialReference* srs = nullptr;
  if (written && !vector) srs = written->GetSpatialRef();
  if (written && vector && written->GetLayerCount() > 0)
    srs = written->GetLayer(0)->GetSpatialRef();
  const std::string change = srs_change(raster.srs, srs);
  written.reset();
  CPLPopErrorHandler();
  CPLErrorReset();
  if (change.empty()) return Status::ok();
  return Status::error(path + " cannot carry the coordinate system of " + raster.path +
                       " exactly: " + change + "; write the " + what + " as " + format);
}
