// random_move_gis: the bridge between GIS data and a run. "import" turns a
// raster band into a fitness matrix and start sites on the map into start
// positions; "export" puts a finished run back onto the raster's map. After
// the verb come options as in the other programs.
#include <unistd.h>

#include <string>
#include <vector>

#include "base/flags.h"
#include "base/quote.h"
#include "georef/gdal/gdal_session.h"
#include "gis/export.h"
#include "gis/formats.h"
#include "gis/import.h"
#include "platform/fatal.h"
#include "platform/write_all.h"

namespace {

// Shown when no verb was recognized. The name is repeated before each form, so the lines can be
// copied as they stand.
std::string short_usage(const std::string& name) {
  return "Usage of " + name + ":\n" + "  " + name +
         " import -raster R [-band B] [-values fitness|resistance] -matrix OUT\n"
         "      [-points P | -random_points N [-seed S]] [-original_coordinate STARTS]\n"
         "    \traster band to fitness matrix, start sites to start positions.\n"
         "  " +
         name +
         " import -raster R [-patches P [-patch_field F] -patches_out PATCHES]\n"
         "      [-mortality M -mortality_out MORTALITY]\n"
         "    \tpatches and chances of death on the map to files on the raster's grid.\n"
         "  " +
         name +
         " export -raster R [-original_coordinate STARTS] [-density D] [-tracks T]\n"
         "      [trajectory files...]\n"
         "  " +
         name +
         " export -raster R -visits V -density D\n"
         "    \ta finished run onto the raster's map: visit counts and tracks.\n"
         "  " +
         name +
         " export -raster R -patches PATCHES -connectivity C.csv -links L\n"
         "    \tthe links between patches as lines between their centres.\n"
         "Run \"" +
         name + " VERB -h\" for the options of a verb.\n";
}

// Also takes the form with a value, such as "-help=true", but not a longer word such as "-helper":
// after the name only "=" may follow.
bool is_help(const std::string& arg) {
  for (const char* name : {"-h", "--h", "-help", "--help"}) {
    const std::string text = name;
    if (arg == text || arg.starts_with(text + "=")) return true;
  }
  return false;
}

// argv with the verb taken into the program's name, so that usage and
// errors read "Usage of random_move_gis import:".
struct verb_arguments {
  std::string name;
  std::vector<char*> argv;
};

// Needs argc of at least 2, which main ensures by checking the verb first. "random_move_gis import
// -raster r.tif" becomes the name "random_move_gis import" and an argv of three entries: that
// name, "-raster" and "r.tif".
verb_arguments after_verb(int argc, char** argv) {
  verb_arguments args;
  args.name = std::string(argv[0]) + " " + argv[1];
  // This entry points into the buffer of `name`, so `name` must stay unchanged for as long as argv
  // is in use. The other entries point at main's own arguments.
  args.argv.push_back(args.name.data());
  for (int i = 2; i < argc; ++i) args.argv.push_back(argv[i]);
  return args;
}

// For import, which takes no operands; export reads its operands as trajectory files. Just the
// first one is named.
void refuse_operands(const flag_set& flags, const std::vector<std::string>& operands) {
  if (!operands.empty()) usage_error(flags, "unexpected argument " + quote(operands.front()));
}

// An empty value counts as missing, so -raster "" is refused like no -raster at all.
void require(const flag_set& flags, const std::string& value, const char* name) {
  if (value.empty()) usage_error(flags, std::string("flag is required: -") + name);
}

// An empty path passes, since it means the output was not asked for. For -density, "d.png" is
// refused with the list ".tif, .asc or .img", while "d.TIF" passes.
void check_extension(const flag_set& flags, const std::string& path, const char* name,
                     std::span<const output_format> formats) {
  if (path.empty() || format_for(path, formats) != nullptr) return;
  usage_error(flags, "invalid value " + quote(path) + " for flag -" + name +
                         ": the extension must be " + std::string(extension_list(formats)));
}

// The flags are bound to the fields of `options`, so parsing fills them in place and the checks
// below look at combinations. After usage_error nothing corrects or skips a bad value: the checks
// count on it not to return.
import_options parse_import(verb_arguments& args) {
  import_options options;
  // Held as text until it has been checked, then turned into options.meaning.
  std::string values;
  flag_set flags;
  flags.program_name = args.name;
  add_string_flag(&flags, &options.raster, "raster", "",
                  "the landscape raster, in any format GDAL reads (required).");
  add_int_flag(&flags, &options.band, "band", 1, "the band of the raster that holds the values.");
  add_string_flag(&flags, &values, "values", "fitness",
                  "what the values are: fitness, or resistance (fitness = 1 / value).");
  add_string_flag(&flags, &options.matrix, "matrix", "",
                  "the fitness matrix to write, zero frame included (required, unless "
                  "-patches_out or -mortality_out is given).");
  add_string_flag(&flags, &options.points, "points", "",
                  "start sites: a point layer, or a CSV with columns x and y.");
  add_int_flag(&flags, &options.random_points, "random_points", 0,
               "start positions drawn at random among the cells of positive fitness, in "
               "place of -points.");
  add_uint_flag(&flags, &options.seed, "seed",
                "seed of -random_points, 0 to 2^64 - 1 (default: one from the system).");
  add_string_flag(&flags, &options.coordinate, "original_coordinate", "",
                  "where the start positions of -points or -random_points go, one \"row "
                  "column\" per line.");
  add_string_flag(&flags, &options.patches, "patches", "",
                  "patches on the map: a raster of patch ids (0: no patch), or a polygon layer "
                  "with -patch_field.");
  add_string_flag(&flags, &options.patch_field, "patch_field", "",
                  "the integer field of -patches' polygons that holds their patch ids.");
  add_string_flag(&flags, &options.patches_out, "patches_out", "",
                  "the patch file to write, on the raster's grid, zero frame included.");
  add_string_flag(&flags, &options.mortality, "mortality", "",
                  "a raster of chances of death, in [0, 1], a move onto a cell.");
  add_string_flag(&flags, &options.mortality_out, "mortality_out", "",
                  "the mortality file to write, on the raster's grid, zero frame included.");
  const parse_outcome parsed = parse_command_line(flags, int(args.argv.size()), args.argv.data());
  refuse_operands(flags, parsed.remaining);
  // Every 64-bit number is a valid seed, so no value could stand for "not given". run_import draws
  // a seed from the system when this is false.
  options.seed_given = was_given(parsed, "seed");
  require(flags, options.raster, "raster");
  // The two tests differ exactly when one flag of the pair is given without the other.
  if (options.patches.empty() != options.patches_out.empty()) {
    usage_error(flags, "flags -patches and -patches_out go together");
  }
  if (options.mortality.empty() != options.mortality_out.empty()) {
    usage_error(flags, "flags -mortality and -mortality_out go together");
  }
  // The reverse is allowed: -patches may be a raster of ids, which needs no field.
  if (!options.patch_field.empty() && options.patches.empty()) {
    usage_error(flags, "flag -patch_field goes with -patches");
  }
  // Without a matrix, import still has work if it writes patches or mortality. The pairs were
  // checked above, so an output path here also means that its input was given.
  if (options.matrix.empty()) {
    if (options.patches_out.empty() && options.mortality_out.empty()) {
      usage_error(flags, "flag is required: -matrix (or -patches_out or -mortality_out)");
    }
    // Asks whether -random_points was given rather than whether it is positive, so that an
    // explicit 0 is refused here too.
    if (!options.points.empty() || was_given(parsed, "random_points")) {
      usage_error(flags, "start positions go with -matrix, the fitness they are placed on");
    }
  }
  // "fitness" leaves options.meaning at its default, and any other word is refused.
  if (values == "resistance") {
    options.meaning = value_meaning::kResistance;
  } else if (values != "fitness") {
    usage_error(flags, "invalid value " + quote(values) +
                           " for flag -values: must be fitness or resistance");
  }
  const bool random = was_given(parsed, "random_points");
  // Refuses an explicit 0, which would otherwise look like the default. run_import takes
  // random_points > 0 as its sign to draw starts, so past this check both agree on whether starts
  // are random.
  if (random && options.random_points < 1) {
    usage_error(flags, "invalid value \"" + std::to_string(options.random_points) +
                           "\" for flag -random_points: must be at least 1");
  }
  if (random && !options.points.empty()) {
    usage_error(flags,
                "flags -points and -random_points are two ways to the start "
                "positions: give one");
  }
  // With -points nothing is drawn, so a seed would have no effect.
  if (options.seed_given && !random) usage_error(flags, "flag -seed goes with -random_points");
  if (random && options.coordinate.empty()) {
    usage_error(flags, "flags -random_points and -original_coordinate go together");
  }
  // The test for a random draw is needed: with -random_points, -points is empty and
  // -original_coordinate is set, a valid pair that this comparison would refuse. With neither flag
  // both are empty and the matrix is written alone.
  if (!random && options.points.empty() != options.coordinate.empty()) {
    usage_error(flags, "flags -points and -original_coordinate go together");
  }
  return options;
}

// Settles which of three forms of export was asked for: links between patches, a visits file, or
// trajectory files. Links are decided first and return early, so the later checks see the other
// two forms.
export_options parse_export(verb_arguments& args) {
  export_options options;
  flag_set flags;
  flags.program_name = args.name;
  add_string_flag(&flags, &options.raster, "raster", "",
                  "the raster the landscape came from; outputs take its grid (required).");
  add_string_flag(&flags, &options.coordinate, "original_coordinate", "",
                  "original coordinates of the run; adds point k's start to pk.txt.");
  add_string_flag(&flags, &options.density, "density", "",
                  "visit counts as a raster: .tif, .asc or .img.");
  add_string_flag(&flags, &options.tracks, "tracks", "",
                  "one line per trajectory: .gpkg, .shp, .geojson or .fgb.");
  add_string_flag(&flags, &options.visits, "visits", "",
                  "visits of random_move_density (text or .npy) as -density, in place of "
                  "trajectory files.");
  add_string_flag(&flags, &options.links.links, "links", "",
                  "the links between patches of -connectivity as a line layer: .gpkg, .shp, "
                  ".geojson, .fgb, or any extension of a GDAL vector driver.");
  add_string_flag(&flags, &options.links.format, "links_format", "",
                  "the GDAL driver of -links by its short name (KML, GML, SQLite, ...), "
                  "whatever its extension.");
  add_string_flag(&flags, &options.links.patches, "patches", "",
                  "the patch file of the run whose -connectivity table -links maps.");
  add_string_flag(&flags, &options.links.connectivity, "connectivity", "",
                  "the table of random_move_density -connectivity.");
  // What is left after the flags is the list of trajectory files. It may be empty, which is no
  // error here.
  options.trajectories = parse_flags_or_exit(flags, int(args.argv.size()), args.argv.data());
  require(flags, options.raster, "raster");
  const links_options& links = options.links;
  // Any one of the three flags selects the links form, so a lone -patches is reported as
  // incomplete rather than ignored.
  if (!links.links.empty() || !links.patches.empty() || !links.connectivity.empty()) {
    if (links.links.empty() || links.patches.empty() || links.connectivity.empty()) {
      usage_error(flags, "flags -links, -patches and -connectivity go together");
    }
    // -links_format is absent from this list because it belongs to the links form and may
    // accompany it.
    if (!options.density.empty() || !options.tracks.empty() || !options.visits.empty() ||
        !options.coordinate.empty() || !options.trajectories.empty()) {
      usage_error(flags, "flag -links goes with -raster, -patches and -connectivity alone");
    }
    // Returns before the extension checks: -links may end in any extension of a GDAL vector
    // driver, or in any at all with -links_format, so the table of track formats does not apply.
    return options;
  }
  // Reached when -links is empty, so a format has no output to apply to.
  if (!links.format.empty()) usage_error(flags, "flag -links_format goes with -links");
  // Visits hold counts per cell and no paths, so they can fill -density but not -tracks. A start
  // from -original_coordinate would have no trajectory to be added to.
  if (!options.visits.empty() && (options.density.empty() || !options.tracks.empty() ||
                                  !options.coordinate.empty() || !options.trajectories.empty())) {
    usage_error(flags,
                "flag -visits takes the place of the trajectory files: it goes with "
                "-raster and -density alone");
  }
  // The visits form has passed this already, having been required to give -density.
  if (options.density.empty() && options.tracks.empty()) {
    usage_error(flags, "at least one of -density and -tracks is required");
  }
  // The output not asked for is empty and passes. Checking here reports a wrong extension before
  // any input is opened.
  check_extension(flags, options.density, "density", density_formats());
  check_extension(flags, options.tracks, "tracks", track_formats());
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  // A program may be started with an empty argv, hence the fallback name.
  const std::string name = argc > 0 ? argv[0] : "random_move_gis";
  const std::string verb = argc > 1 ? argv[1] : "";
  // A missing verb is the empty string and takes this branch too.
  if (verb != "import" && verb != "export") {
    const bool help = is_help(verb);
    // The complaint is left out for a request for help and for a missing verb, where the usage
    // says enough. Help exits with 0, the other two cases with 2.
    write_all(STDERR_FILENO, (help || verb.empty() ? "" : "unknown verb " + quote(verb) + "\n") +
                                 short_usage(name));
    return help ? 0 : 2;
  }
  // Must outlive the parsing below, which reads argv through pointers into this object.
  verb_arguments args = after_verb(argc, argv);
  Status status = Status::ok();
  if (verb == "import") {
    const import_options options = parse_import(args);
    // GDAL is started after the command line has been checked, and before run_import opens the
    // raster.
    start_gdal();
    status = run_import(options);
  } else {
    export_options options = parse_export(args);
    start_gdal();
    status = run_export(std::move(options));
  }
  // Both verbs report failure through `status`, and here it becomes the program's error message.
  if (!status.is_ok()) fatal_stop(status.message());
  return 0;
}
