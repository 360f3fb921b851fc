// fates: the walk with patches and mortality (connectivity/fates.h) on
// numpy arrays: the visits, the deaths and the points alive on each cell
// after the last move, the points alive, and the links between patches as
// columns of a table. The package's connectivity() makes a structured array
// of the columns, and rasters of the grids.
#include "connectivity/fates.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bindings/fate_layers.h"
#include "python/arrays.h"
#include "python/errors.h"
#include "python/module_parts.h"
#include "python/study_call.h"

// A layer as doubles of the landscape's shape; `what` names it.
doubles layer_of(py::handle layer, const density_study& study, const char* what) {
  // ensure gives an empty handle, with the Python error cleared, when the object cannot become an
  // array, so !any has to be tested before ndim or dtype is asked for. The kinds let through are
  // floats (f), signed (i) and unsigned (u) integers and booleans (b); complex, string and object
  // arrays are refused.
  py::array any = py::array::ensure(layer);
  if (!any || any.ndim() != 2 ||
      std::string("fiub").find(any.dtype().kind()) == std::string::npos) {
    raise_value_error(std::string(what) + " must be a 2-D array of numbers, not " +
                      py::repr(layer).cast<std::string>());
  }
  // Reading shape(1) relies on the 2-D test above. The shape is judged before the conversion to
  // doubles, so a layer that does not fit is refused without paying for one.
  const std::string fault =
      layer_shape_fault(what, {any.shape(0), any.shape(1)}, {study.rows, study.columns});
  if (!fault.empty()) raise_value_error(fault);
  return doubles::ensure(any);
}

namespace {

// The table's columns, each a 1-D array, by the CSV's names.
py::dict links_columns(const std::vector<link_row>& rows) {
  // Entry k of every column describes the same link: two links give eleven arrays of length 2, and
  // no links give the same eleven keys with arrays of length 0.
  const auto count = static_cast<py::ssize_t>(rows.size());
  py::array_t<int64_t> source(count), destination(count), median(count), p10(count), p90(count);
  py::array_t<uint64_t> started(count), reached(count);
  py::array_t<double> share(count), low(count), high(count), mean(count);
  for (py::ssize_t k = 0; k < count; ++k) {
    const link_row& row = rows[static_cast<std::size_t>(k)];
    source.mutable_at(k) = row.source;
    destination.mutable_at(k) = row.destination;
    started.mutable_at(k) = row.started;
    reached.mutable_at(k) = row.reached;
    share.mutable_at(k) = row.share;
    low.mutable_at(k) = row.share_low;
    high.mutable_at(k) = row.share_high;
    mean.mutable_at(k) = row.arrival_mean;
    median.mutable_at(k) = row.arrival_median;
    p10.mutable_at(k) = row.arrival_p10;
    p90.mutable_at(k) = row.arrival_p90;
  }
  py::dict columns;
  columns["source"] = source;
  columns["destination"] = destination;
  columns["started"] = started;
  columns["reached"] = reached;
  columns["share"] = share;
  columns["share_low"] = low;
  columns["share_high"] = high;
  columns["arrival_mean"] = mean;
  columns["arrival_median"] = median;
  columns["arrival_p10"] = p10;
  columns["arrival_p90"] = p90;
  return columns;
}

// Everything that touches Python objects (arguments, layers, warning, output arrays) is done
// first, then the count runs without the GIL on plain pointers, and failures are raised once the
// GIL is back.
py::dict fates(py::handle fitness, py::handle starts, int64_t moves, int64_t shift_size,
               const py::object& patches, const py::object& mortality, const py::object& seed,
               std::optional<int64_t> threads, const py::object& progress, const py::object& stop) {
  // study below is a reference into made, so made has to live until the count is over.
  const python_study made = study_from(fitness, starts, moves, shift_size, seed, threads);
  const density_study& study = made.study;
  check_study_or_raise(study);
  // layers holds bare pointers into ids and chances, which is why both are declared out here and
  // not inside the ifs. The doubles read for patches may go at the end of their block, since the
  // ids have been written to ids by then.
  std::vector<int32_t> ids;
  doubles chances;
  fate_layers layers;
  if (!patches.is_none()) {
    const doubles values = layer_of(patches, study, "patches");
    check_status(patch_ids_of(values.data(), {study.rows, study.columns}, "patches", &ids));
    layers.patches = ids.data();
  }
  if (!mortality.is_none()) {
    chances = layer_of(mortality, study, "mortality");
    layers.mortality = chances.data();
  }
  warn_where_the_walk_cannot_move(study);
  const std::vector<py::ssize_t> shape{study.rows, study.columns};
  // numpy memory that starts uninitialised; it reaches the caller only after check_status has
  // passed.
  py::array_t<uint64_t> visits(shape), deaths(shape), final_counts(shape);
  link_counts links;
  fate_outputs outputs;
  outputs.visits = visits.mutable_data();
  outputs.deaths = deaths.mutable_data();
  outputs.final_counts = final_counts.mutable_data();
  // Without patches the engine is given nowhere to count links; links stays as constructed, and
  // the result still has its "links" entry.
  outputs.links = layers.patches != nullptr ? &links : nullptr;
  python_hooks hooks(progress, stop);
  Status status = Status::ok();
  std::vector<link_row> rows;
  {
    // No Python object may be touched and no Python exception raised in this block. The status is
    // therefore carried out of it, and the closing brace takes the GIL again.
    py::gil_scoped_release unlocked;
    status = count_fates(study, layers, hooks.hooks(), &outputs);
    if (status.is_ok()) rows = links.rows();
  }
  // Comes before check_status so that whatever the hooks raise wins over the plain
  // KeyboardInterrupt made from an interrupted status.
  hooks.raise_if_stopped();
  check_status(status);
  py::dict result;
  result["visits"] = visits;
  result["deaths"] = deaths;
  result["final"] = final_counts;
  result["alive"] = py::int_(outputs.alive);
  result["links"] = links_columns(rows);
  return result;
}

}  // namespace

void add_fates(py::module_& m) {
  // Arguments after kw_only can be given by name only. A None for patches or mortality leaves that
  // layer's pointer unset, and a None for threads arrives as an empty optional.
  m.def("fates", &fates, py::arg("fitness"), py::arg("starts"), py::arg("moves"),
        py::arg("shift_size"), py::kw_only(), py::arg("patches") = py::none(),
        py::arg("mortality") = py::none(), py::arg("seed") = py::none(),
        py::arg("threads") = py::none(), py::arg("progress") = py::none(),
        py::arg("stop") = py::none(),
        R"(fates(fitness, starts, moves, shift_size, *, patches=None, mortality=None, seed=None,
      threads=None, progress=None, stop=None) -> dict

The walk with patches and mortality, as random_move_density -patches
-mortality walks it: a dict of the visits, deaths and final counts (uint64
arrays of the shape of fitness), alive (the points alive after the last
move) and links (the connectivity table's columns, 1-D arrays by the names
of its CSV). patches: ids of the shape of fitness, whole numbers from 0 to
2147483647, frame 0; mortality: chances in [0, 1] of that shape. Use the
package's connectivity().)");
}
