// The tables of output formats.
#include "gis/formats.h"

#include <strings.h>

#include <string>

namespace {

constexpr output_format kDensity[] = {{".tif", "GTiff"}, {".asc", "AAIGrid"}, {".img", "HFA"}};
constexpr output_format kTracks[] = {{".gpkg", "GPKG"},
                                     {".shp", "ESRI Shapefile"},
                                     {".geojson", "GeoJSON", false},
                                     {".fgb", "FlatGeobuf"}};

// Puts " or " before the last extension and ", " before those in between: the three rasters give
// ".tif, .asc or .img".
std::string list_of(std::span<const output_format> formats) {
  std::string text;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) text += i + 1 == formats.size() ? " or " : ", ";
    text += formats[i].extension;
  }
  return text;
}

}  // namespace

std::span<const output_format> density_formats() { return kDensity; }
std::span<const output_format> track_formats() { return kTracks; }

// Compares the tail of the path without regard to case, so "MAP.TIF" finds .tif. The path must be
// longer than the extension: a bare ".tif" has no stem and gives nullptr.
const output_format* format_for(std::string_view path, std::span<const output_format> formats) {
  for (const output_format& format : formats) {
    const std::string_view extension = format.extension;
    if (path.size() > extension.size() && strncasecmp(path.data() + path.size() - extension.size(),
                                                      extension.data(), extension.size()) == 0) {
      return &format;
    }
  }
  return nullptr;
}

// The table is told by its address, not its contents, so `formats` must come from
// density_formats() or track_formats(). The static strings keep the returned view valid.
std::string_view extension_list(std::span<const output_format> formats) {
  static const std::string density = list_of(kDensity);
  static const std::string tracks = list_of(kTracks);
  return formats.data() == kDensity ? density : tracks;
}
