// The options of the walk with fates, their files and their sharing over
// the processes of a run.
#include "density/fate_files.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/count_words.h"
#include "driver/input_phases.h"
#include "exact/exact_fates.h"
#include "georef/layer_file_kind.h"
#include "grid/layer_reader.h"
#include "job/job.h"
#include "platform/parallel.h"
#include "platform/write_all.h"

// Each option defaults to the empty string, and the other functions here take an empty value to
// mean that the option was not given.
void add_fate_flags(flag_set* flags, fate_options* options) {
  add_string_flag(flags, &options->patches, "patches", "",
                  "patch file: a patch id for every cell (0: no patch), the landscape's shape; "
                  "with -raster also a raster of patch ids, or polygons with -patch_field.");
  add_string_flag(flags, &options->patch_field, "patch_field", "",
                  "the integer field of -patches' polygons that holds their patch ids (with "
                  "-raster).");
  add_string_flag(flags, &options->mortality, "mortality", "",
                  "mortality file: for every cell the chance in [0, 1] that a point dies on a "
                  "move that ends there; with -raster also a raster of chances.");
  add_string_flag(flags, &options->deaths, "deaths", "",
                  "output file of the deaths on every cell (text, .npy by its name, or with "
                  "-raster .tif).");
  add_string_flag(flags, &options->connectivity, "connectivity", "",
                  "output CSV of the links between patches (needs -patches).");
}

void check_fate_options(const flag_set& flags, const parse_outcome& parsed,
                        const fate_options& options) {
  const std::pair<const std::string*, const char*> given[] = {
      {&options.patches, "patches"},
      {&options.mortality, "mortality"},
      {&options.deaths, "deaths"},
      {&options.connectivity, "connectivity"}};
  for (const auto& [value, name] : given) {
    // An empty value alone could be the default, so was_given tells an explicit -deaths="" from an
    // absent flag; without this test the former would be silently ignored.
    if (value->empty() && was_given(parsed, name)) {
      usage_error(flags, std::string("invalid value \"\" for flag -") + name + ": it needs a file");
    }
  }
  if (was_given(parsed, "patch_field") && options.patch_field.empty()) {
    usage_error(flags, "invalid value \"\" for flag -patch_field: it needs a field's name");
  }
  if (!options.patch_field.empty() && options.patches.empty()) {
    usage_error(flags, "flag -patch_field goes with -patches");
  }
  if (!options.connectivity.empty() && options.patches.empty()) {
    usage_error(flags, "flag -connectivity needs -patches: the links are between patches");
  }
}

// -patch_field is not counted: check_fate_options refuses it without -patches, so it cannot ask
// for this walk by itself.
bool walks_fates(const fate_options& options) {
  return !options.patches.empty() || !options.mortality.empty() || !options.deaths.empty() ||
         !options.connectivity.empty();
}

// Each file goes with its flag's name, so that a message can say which option named it.
// -patch_field is left out because it names a field, not a file.
void add_fate_files(const fate_options& options, std::vector<named_file>* inputs,
                    std::vector<named_file>* outputs) {
  if (!options.patches.empty()) inputs->push_back({options.patches, "-patches"});
  if (!options.mortality.empty()) inputs->push_back({options.mortality, "-mortality"});
  if (!options.deaths.empty()) outputs->push_back({options.deaths, "-deaths"});
  if (!options.connectivity.empty()) outputs->push_back({options.connectivity, "-connectivity"});
}

namespace {

// A GIS layer given without -raster has no grid to be read onto.
Status refuse_gis_layer(const std::string& path, const char* flag, const char* file) {
  return Status::error(path + " is a GIS layer, not a " + file + ": " + flag +
                       " takes one with -raster, onto the landscape raster's grid (or "
                       "random_move_gis import " +
                       flag + " writes a " + file + " of it)");
}

}  // namespace

// Each layer takes one of three ways: a matrix file is read directly, a GIS layer is read onto the
// raster's grid, and a GIS layer without a raster is refused. Warnings are collected and written
// after both layers, so a fatal stop in either comes before them.
void read_fate_layers(const fate_options& options, grid_shape landscape, raster_landscape* raster,
                      fate_inputs* inputs) {
  // The layers in the order import reads them: the patches, then the chances.
  std::string warnings;
  if (!options.patches.empty()) {
    // A field name sends even a matrix file's name down the GIS way, as only polygons have fields;
    // without a raster it is then refused.
    if (options.patch_field.empty() && is_matrix_file(options.patches)) {
      check(read_patch_layer(options.patches, landscape, &inputs->patches));
    } else if (raster == nullptr) {
      check(refuse_gis_layer(options.patches, "-patches", "patch file"));
    } else {
      // read_layers has an output for both layers, so the one not asked for here (its path is
      // empty) goes into a throwaway. The real mortality vector is not passed, as the call may
      // replace its contents.
      std::vector<double> none;
      check(raster->read_layers({options.patches, options.patch_field, ""}, &inputs->patches, &none,
                                &warnings));
    }
  }
  if (!options.mortality.empty()) {
    if (is_matrix_file(options.mortality)) {
      check(read_mortality_layer(options.mortality, landscape, &inputs->mortality));
    } else if (raster == nullptr) {
      check(refuse_gis_layer(options.mortality, "-mortality", "mortality file"));
    } else {
      std::vector<int32_t> none;
      // A string of its own, because the raster module's read_layers assigns its warnings rather
      // than appending them; passing `warnings` again would lose those of the patches.
      std::string more;
      check(raster->read_layers({"", "", options.mortality}, &none, &inputs->mortality, &more));
      warnings += more;
    }
  }
  if (!warnings.empty()) write_all(STDERR_FILENO, warnings);
}

// Which layers to share is decided by the options, not by the vectors, which are still empty on
// the processes that did not read. All processes thus make the same calls in the same order,
// patches then mortality.
void share_fate_layers(const fate_options& options, std::size_t cells, fate_inputs* inputs) {
  if (!options.patches.empty()) {
    // Makes room on the receiving processes; on the reading one, whose layer already has `cells`
    // values, it changes nothing.
    inputs->patches.resize(cells);
    job_share_bytes(inputs->patches.data(), cells * sizeof(int32_t));
  }
  if (!options.mortality.empty()) {
    inputs->mortality.resize(cells);
    job_share_bytes(inputs->mortality.data(), cells * sizeof(double));
  }
}

// The pointers borrow from `inputs`, which must outlive the result and not be resized meanwhile,
// so call this after share_fate_layers. A layer not given keeps the default of fate_layers.
fate_layers layers_of(const fate_options& options, const fate_inputs& inputs) {
  fate_layers layers;
  if (!options.patches.empty()) layers.patches = inputs.patches.data();
  if (!options.mortality.empty()) layers.mortality = inputs.mortality.data();
  layers.patches_name = options.patches;
  layers.mortality_name = options.mortality;
  return layers;
}

Status propagate_exact_fates_in_job(density_study study, const fate_layers& layers,
                                    const density_hooks& hooks, bool reads_input, bool alone,
                                    double* visits, double* final_distribution, double* deaths) {
  // The idle processes leave before the study is widened or any array is touched; a process alone
  // skips both tests and keeps its study as it came.
  if (!alone && !reads_input) return Status::ok();
  if (!alone) {
    // Every point, in one process: the sums are then those of a run alone.
    study.first_point = 0;
    study.point_stride = 1;
  }
  return propagate_exact_fates(study, layers.mortality, layers.mortality_name, hooks, visits,
                               final_distribution, deaths);
}

// Plain addition from the first cell to the last: another order, such as sums by thread, could
// round differently and change the digits that alive_text prints. The split answer
// (exact_split.cpp) adds in this same order.
double expected_alive(const double* final_distribution, std::size_t cells) {
  double alive = 0;
  for (std::size_t i = 0; i < cells; ++i) alive += final_distribution[i];
  return alive;
}

Status write_links(const link_counts& links, output_file* file) {
  return file->write(links_csv(links.rows()));
}

std::string alive_text(const fate_options& options, double alive, int64_t points) {
  char text[32];
  // to_chars gives the shortest text that reads back as the same double, so a whole count prints
  // as "940" and not "940.000000". It writes no terminating null, so the string is cut at
  // result.ptr; 32 characters hold any double in this form.
  auto result = std::to_chars(text, text + sizeof text, alive);
  return "-mortality " + options.mortality + ": " + std::string(text, result.ptr) + " of " +
         count_of(points, "point") + " alive after the last move\n";
}

double moves_taken(const uint64_t* visits, int64_t cells, int64_t points, int64_t threads) {
  constexpr int64_t kBlock = int64_t{1} << 20;
  // Rounds up, so that a short last block is counted: 2500000 cells make 3 blocks, the last from
  // 2097152 to 2500000. No cells make no blocks, and the sum is 0.
  const int64_t blocks = (cells + kBlock - 1) / kBlock;
  std::vector<uint64_t> sums(static_cast<std::size_t>(blocks), 0);
  // Never more threads than blocks, and at least one even for no blocks. Each block writes only
  // its own slot of `sums`, so the threads need no lock, and integer sums do not depend on the
  // order they finish in.
  run_pieces(blocks, std::max<int64_t>(1, std::min(threads, blocks)), [&](int64_t block) {
    const int64_t end = std::min(cells, (block + 1) * kBlock);
    uint64_t sum = 0;
    for (int64_t i = block * kBlock; i < end; ++i) sum += visits[i];
    sums[static_cast<std::size_t>(block)] = sum;
  });
  uint64_t visited = 0;
  for (uint64_t sum : sums) visited += sum;
  const auto starts = static_cast<uint64_t>(std::max<int64_t>(points, 0));
  // 10 points with 1010 visits took 1000 moves. The comparison comes first because the counts are
  // unsigned: with fewer visits than starts the difference would wrap to a huge number instead of
  // giving 0.
  return static_cast<double>(visited > starts ? visited - starts : 0);
}
