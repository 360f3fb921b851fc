// The output formats export writes, chosen by the extension of the path.
#ifndef RANDOM_MOVE_GIS_FORMATS_H_
#define RANDOM_MOVE_GIS_FORMATS_H_

#include <span>
#include <string_view>

struct output_format {
  const char* extension;  // lower case, with its dot
  const char* driver;     // GDAL's short name
  // False for a driver that reports no failed write: it writes through
  // /vsistdout/ into a file of ours, whose every write is checked.
  bool reports_failures = true;
};

// Rasters for -density and vector layers for -tracks.
std::span<const output_format> density_formats();
std::span<const output_format> track_formats();

// The format whose extension `path` ends in (in any case), or nullptr.
const output_format* format_for(std::string_view path, std::span<const output_format> formats);

// ".tif, .asc or .img", for the refusal of any other extension.
std::string_view extension_list(std::span<const output_format> formats);

#endif  // RANDOM_MOVE_GIS_FORMATS_H_
