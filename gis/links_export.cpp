// The format is the track formats' by extension, else the one GDAL vector
// driver that creates files of that extension, else the driver named.
#include "gis/links_export.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <strings.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <vector>

#include "base/quote.h"
#include "gis/formats.h"
#include "gis/links_table.h"
#include "gis/vector_output.h"
#include "grid/layer_reader.h"
#include "platform/output_file.h"
#include "platform/write_all.h"

namespace {

// The position of an entry in kFields is also its field index in the layer: export_links creates
// the fields in this order and fills them by number, 0 to 3, 4 to 7 and 8 to 10. Moving a column
// here means moving it there too.
struct field_spec {
  const char* name;
  OGRFieldType type;
};

// The table's columns, in its order.
constexpr field_spec kFields[] = {{"source", OFTInteger64},
                                  {"destination", OFTInteger64},
                                  {"started", OFTInteger64},
                                  {"reached", OFTInteger64},
                                  {"share", OFTReal},
                                  {"share_low", OFTReal},
                                  {"share_high", OFTReal},
                                  {"arrival_mean", OFTReal},
                                  {"arrival_median", OFTInteger64},
                                  {"arrival_p10", OFTInteger64},
                                  {"arrival_p90", OFTInteger64}};

// A dot counts only after the last slash, so "out.d/links" has no extension while
// "out.d/links.gpkg" has "gpkg".
std::string extension_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

// Both capabilities are needed: a driver may handle vectors yet only read them, or create files
// that hold rasters alone.
bool writes_vectors(GDALDriver* driver) {
  return driver->GetMetadataItem(GDAL_DCAP_VECTOR) != nullptr &&
         driver->GetMetadataItem(GDAL_DCAP_CREATE) != nullptr;
}

// The format for the path: `name` set to the driver's name, which `format`
// points into.
Status choose_format(const links_options& options, output_format* format, std::string* name) {
  if (options.format.empty()) {
    // A track format wins over a search of the drivers, so its extension stays unambiguous even if
    // several drivers claim it. This return copies the entry whole and leaves `name` unset.
    if (const output_format* known = format_for(options.links, track_formats())) {
      *format = *known;
      return Status::ok();
    }
    const std::string extension = extension_of(options.links);
    std::vector<std::string> drivers;
    GDALDriverManager* manager = GetGDALDriverManager();
    // An empty extension ends the loop at once, so a path without one gets the error for no driver
    // instead of a match.
    for (int i = 0; i < manager->GetDriverCount() && !extension.empty(); ++i) {
      GDALDriver* driver = manager->GetDriver(i);
      const char* extensions = driver->GetMetadataItem(GDAL_DMD_EXTENSIONS);
      if (!writes_vectors(driver) || extensions == nullptr) continue;
      // A driver may list several extensions, separated by spaces. Whole words are compared,
      // without regard to case, since a plain search for "json" would also hit "geojson"; the
      // break keeps a driver from being listed twice.
      std::istringstream words(extensions);
      for (std::string word; words >> word;) {
        if (strcasecmp(word.c_str(), extension.c_str()) == 0) {
          drivers.push_back(driver->GetDescription());
          break;
        }
      }
    }
    // Several candidates are refused, not settled by driver order, which depends on how GDAL was
    // built; the message lists them so that one can be named.
    if (drivers.size() != 1) {
      std::string text = options.links + ": ";
      if (drivers.empty()) {
        text += "no GDAL driver writes vector layers of the extension " + quote(extension);
      } else {
        text += "several GDAL drivers write ." + extension + ":";
        for (const std::string& driver : drivers) text += " " + driver;
      }
      return Status::error(text + "; name one with -links_format, or write " +
                           std::string(extension_list(track_formats())));
    }
    *name = drivers.front();
  } else {
    // GDAL looks names up without regard to case, so the driver's own spelling is stored: "gpkg"
    // becomes "GPKG". The exact comparison with the track formats' drivers below relies on it.
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(options.format.c_str());
    if (driver == nullptr || !writes_vectors(driver)) {
      return Status::error("-links_format " + quote(options.format) +
                           ": GDAL has no driver of that name that writes vector layers");
    }
    *name = driver->GetDescription();
  }
  format->extension = "";
  format->driver = name->c_str();
  // A driver is taken to report its failures unless a track format with the same driver says
  // otherwise. Since `driver` points into `name`, the string must outlive the format and stay
  // unchanged.
  format->reports_failures = true;
  for (const output_format& known : track_formats()) {
    if (*name == known.driver) format->reports_failures = known.reports_failures;
  }
  return Status::ok();
}

std::string count_text(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Everything that can be refused from the inputs is refused before the layer is created: clashing
// paths, the format, the patch file, the table, then the match between table and patches. Only
// then are features written, the output published and the summary printed.
Status export_links(const links_options& options, const raster_file& raster) {
  const named_file inputs[] = {{raster.path, "-raster"},
                               {options.patches, "-patches"},
                               {options.connectivity, "-connectivity"}};
  const named_file outputs[] = {{options.links, "-links"}};
  Status status = refuse_overwriting_inputs(inputs, outputs);
  if (!status.is_ok()) return status;
  output_format format;
  std::string driver;
  status = choose_format(options, &format, &driver);
  if (!status.is_ok()) return status;

  const grid_shape shape{raster.grid.rows + 2, raster.grid.columns + 2};
  std::vector<int32_t> patches;
  status = read_patch_layer(options.patches, shape, &patches);
  if (!status.is_ok()) return status;
  std::vector<link_row> rows;
  status = read_links_table(options.connectivity, &rows);
  if (!status.is_ok()) return status;
  const auto centres = patch_centres(patches, shape);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const link_row& row = rows[k];
    // Of the two ids only the source can be 0 here, as parse_row refuses a destination below 1.
    // This check is also what lets centres.at() below find each id it is asked for.
    for (const int64_t id : {row.source, row.destination}) {
      if (id != 0 && !centres.contains(id)) {
        return Status::error(options.connectivity + " line " + std::to_string(k + 2) + ": patch " +
                             std::to_string(id) + " has no cell in " + options.patches +
                             ": the table is not of these patches");
      }
    }
    // Counts are unsigned in the table but signed in the layer. With started within int64_t and
    // reached no larger than started, both casts to GIntBig below keep their value.
    if (row.started > uint64_t(std::numeric_limits<int64_t>::max()) || row.reached > row.started) {
      return Status::error(options.connectivity + " line " + std::to_string(k + 2) + ": " +
                           std::to_string(row.reached) + " of " + std::to_string(row.started) +
                           " points reached: no run counts that");
    }
  }

  vector_output layer(raster);
  status = layer.create(options.links, format, wkbLineString);
  if (!status.is_ok()) return status;
  std::string renamed;
  for (const field_spec& spec : kFields) {
    OGRFieldDefn field(spec.name, spec.type);
    // A name the format shortens is said once, in the summary.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // The quiet handler covers this one call and is popped before the result is tested, so the
    // error return leaves GDAL's handler stack as it was.
    const OGRErr made = layer.layer()->CreateField(&field);
    CPLPopErrorHandler();
    if (made != OGRERR_NONE) {
      return layer.failure("cannot create the field " + std::string(spec.name));
    }
  }
  // A format with short names (a shapefile's ten letters) renames some.
  OGRFeatureDefn* defined = layer.layer()->GetLayerDefn();
  // Field i of the layer is compared with kFields[i], which holds because the fields were created
  // in that order. With a limit of ten letters, "destination" (eleven) is one that gets reported.
  for (int i = 0; i < defined->GetFieldCount(); ++i) {
    const std::string written = defined->GetFieldDefn(i)->GetNameRef();
    if (written != kFields[i].name) {
      renamed += (renamed.empty() ? "" : ", ") + std::string(kFields[i].name) + " as " + written;
    }
  }
  layer.begin_features();
  std::size_t unplaced = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const link_row& row = rows[k];
    OGRFeature feature(defined);
    // The arrays give each group one exact type. SetField is overloaded for int, GIntBig and
    // double, and where int64_t is long, passing one directly would be ambiguous.
    const GIntBig integers[] = {row.source, row.destination, GIntBig(row.started),
                                GIntBig(row.reached)};
    for (int i = 0; i < 4; ++i) feature.SetField(i, integers[i]);
    const double reals[] = {row.share, row.share_low, row.share_high, row.arrival_mean};
    for (int i = 0; i < 4; ++i) feature.SetField(4 + i, reals[i]);
    const GIntBig arrivals[] = {row.arrival_median, row.arrival_p10, row.arrival_p90};
    for (int i = 0; i < 3; ++i) feature.SetField(8 + i, arrivals[i]);
    if (row.source != 0) {
      // The line runs from source to destination, so its direction shows that of the movement.
      // SetGeometryDirectly takes ownership of it, hence the new without a delete.
      auto* line = new OGRLineString;
      for (const int64_t id : {row.source, row.destination}) {
        const patch_centre& centre = centres.at(id);
        // patch_centres has already taken the frame off, so the centre goes with the raster's own
        // grid and needs no shift by one.
        const map_point at = map_at(raster.grid, centre.row, centre.column);
        line->addPoint(at.x, at.y);
      }
      feature.SetGeometryDirectly(line);
    } else {
      ++unplaced;
    }
    status = layer.add(&feature,
                       "the link of line " + std::to_string(k + 2) + " of " + options.connectivity);
    if (!status.is_ok()) return status;
  }
  status = layer.finish("links", ".gpkg");
  if (!status.is_ok()) return status;
  pending_output* const written[] = {layer.output()};
  // The summary comes after publishing, so a run that fails here does not announce a layer.
  status = publish_outputs(written);
  if (!status.is_ok()) return status;

  // The links counted include the rows without a line, and the patches are those of the patch
  // file, whether or not a row names them.
  std::string summary = options.links + ": " + count_text(rows.size(), "link", "links") +
                        " between the centres of " +
                        count_text(centres.size(), "patch", "patches") + " of " + options.patches +
                        ", the fields of " + options.connectivity + "\n";
  if (unplaced > 0) {
    summary += count_text(unplaced, "row", "rows") +
               " of points that started outside every patch (source 0): fields without a line\n";
  }
  if (!renamed.empty()) summary += "the format shortens field names: " + renamed + "\n";
  write_all(STDOUT_FILENO, summary);
  return Status::ok();
}
