// density and walk: the engine's two walks on numpy arrays, and density's
// exact answer, the walk's distribution propagated instead of sampled
// (exact/exact_engine.h). The GIL is released while the points walk; the
// engines call their hooks on this thread, where they take the GIL for a
// moment to let Python see a Ctrl-C (PyErr_CheckSignals) and to call the
// caller's stop and progress functions. A caller off Python's main thread,
// where no signal is seen (QGIS's Processing runs algorithms so), stops a
// walk through `stop`.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "base/option_value.h"
#include "bindings/density_fates.h"
#include "bindings/walk_memory.h"
#include "bindings/walk_warning.h"
#include "engine/density_engine.h"
#include "exact/exact_refusals.h"
#include "python/arrays.h"
#include "python/errors.h"
#include "python/module_parts.h"
#include "python/study_call.h"

namespace {

uint64_t seed_from(const py::object& seed) {
  if (seed.is_none()) {
    uint64_t drawn = 0;
    check_status(random_seed(&drawn));
    return drawn;
  }
  // Any integer, numpy's included, as operator.index takes it.
  py::object value = py::none();
  if (PyObject* index = PyNumber_Index(seed.ptr())) {
    value = py::reinterpret_steal<py::object>(index);
  } else {
    PyErr_Clear();
  }
  if (value.is_none()) {
    raise_value_error("seed must be an integer from 0 to 2**64 - 1, not " +
                      py::repr(seed).cast<std::string>());
  }
  // Out of range, it is refused as random_move_density refuses -seed.
  const py::int_ top = py::int_(py::int_(1).attr("__lshift__")(64) - py::int_(1));
  if (value < py::int_(0) || value > top) {
    raise_value_error(
        invalid_value_text("seed", py::str(value).cast<std::string>(), NumError::kRange));
  }
  return value.cast<uint64_t>();
}

}  // namespace

python_study study_from(py::handle fitness, py::handle starts, int64_t moves, int64_t shift_size,
                        const py::object& seed, const std::optional<int64_t>& threads,
                        bool seeded) {
  python_study made{typed_fitness_from(fitness, "fitness"), starts_from(starts), {}};
  // An n x 2 C-contiguous int64 array is n start positions (x, y), one
  // point on each.
  made.study = study_of(made.fitness.values, {made.fitness.rows, made.fitness.columns},
                        {reinterpret_cast<const start_position*>(made.starts.data()),
                         static_cast<std::size_t>(made.starts.shape(0))});
  density_study& study = made.study;
  study.num_of_move = moves;
  study.shift_size = shift_size;
  if (threads && *threads < 1) {
    raise_value_error("threads must be at least 1, not " + std::to_string(*threads));
  }
  study.threads = threads.value_or(0);
  if (seeded) study.seed = seed_from(seed);
  return made;
}

void check_study_or_raise(const density_study& study) { check_status(check_study(study)); }

// Cells the shift tables freeze, and directions they drop, are said once a
// call as a RuntimeWarning (an error where the warnings filter makes it
// one), before the walk; the walk still follows its law.
void warn_where_the_walk_cannot_move(const density_study& study) {
  std::string text;
  {
    py::gil_scoped_release unlocked;
    text = walk_warning(fitness_of(study), study.rows, study.columns, points_of_share(study),
                        moves_of_point(study), study.shift_size);
  }
  // At the line that called the package's density or walk.
  if (!text.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 2) != 0) {
    throw py::error_already_set();
  }
}

namespace {

// Runs engine(visits, final or null, deaths or null) on new arrays of T of
// the study's shape, without the GIL: the visits; with `final` the tuple
// (visits, final); with `deaths` the tuple (visits, final or None, deaths).
template <class T, class Engine>
py::object cell_maps(const density_study& study, const python_hooks& hooks, bool final, bool deaths,
                     const Engine& engine) {
  const std::vector<py::ssize_t> shape{study.rows, study.columns};
  const std::vector<py::ssize_t> none{0, 0};
  py::array_t<T> visits(shape);
  py::array_t<T> last(final ? shape : none);
  py::array_t<T> dead(deaths ? shape : none);
  T* const to_visits = visits.mutable_data();
  T* const to_last = final ? last.mutable_data() : nullptr;
  T* const to_dead = deaths ? dead.mutable_data() : nullptr;
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    status = engine(to_visits, to_last, to_dead);
  }
  hooks.raise_if_stopped();
  check_status(status);
  if (deaths) return py::make_tuple(visits, final ? py::object(last) : py::none(), dead);
  if (final) return py::make_tuple(visits, last);
  return visits;
}

// The visits, and with `final` the points on each cell after the last move
// as well, with `deaths` the deaths on each cell: counted from sampled
// walks, uint64, or with `exact` their expectations, float64. `mortality`:
// None, or the chances of death of the landscape's shape.
py::object density(py::handle fitness, py::handle starts, int64_t moves, int64_t shift_size,
                   const py::object& seed, std::optional<int64_t> threads,
                   const py::object& progress, const py::object& stop, bool exact, bool final,
                   const py::object& mortality, bool deaths) {
  // As random_move_density refuses -seed with -exact, before anything is read.
  if (exact && !seed.is_none()) raise_value_error(kExactSeedRefusal);
  const python_study made = study_from(fitness, starts, moves, shift_size, seed, threads, !exact);
  const density_study& study = made.study;
  check_study_or_raise(study);
  doubles chances;
  density_mortality dying;
  if (!mortality.is_none()) {
    chances = layer_of(mortality, study, "mortality");
    dying.chances = chances.data();
  }
  check_status(check_density_call(study, dying));
  warn_where_the_walk_cannot_move(study);
  python_hooks hooks(progress, stop);
  if (exact) {
    return cell_maps<double>(
        study, hooks, final, deaths, [&](double* visits, double* last, double* dead) {
          return expected_density(study, dying, hooks.hooks(), visits, last, dead);
        });
  }
  return cell_maps<uint64_t>(
      study, hooks, final, deaths, [&](uint64_t* visits, uint64_t* last, uint64_t* dead) {
        return sampled_density(study, dying, hooks.hooks(), visits, last, dead);
      });
}

py::array walk(py::handle fitness, py::handle starts, int64_t moves, int64_t shift_size,
               const py::object& seed, std::optional<int64_t> threads, const py::object& progress,
               const py::object& stop) {
  const python_study made = study_from(fitness, starts, moves, shift_size, seed, threads);
  check_study_or_raise(made.study);
  warn_where_the_walk_cannot_move(made.study);
  const int64_t points = points_of_share(made.study), steps = moves_of_point(made.study);
  // The positions are the caller's memory, written by the engine in place:
  // a walk whose positions need more than the machine has is refused
  // before it starts.
  check_status(check_walk_fits({points, steps, 0, "walk()", "density()"}));
  py::array_t<int32_t> positions(std::vector<py::ssize_t>{points, steps, 2});
  python_hooks hooks(progress, stop);
  Status status = Status::ok();
  {
    py::gil_scoped_release unlocked;
    status = record_walks(made.study, hooks.hooks(), positions.mutable_data());
  }
  hooks.raise_if_stopped();
  check_status(status);
  return positions;
}

constexpr const char* kStudyArguments = R"(
fitness     the landscape: any 2-D array of real numbers, rows x columns with
            the zero frame (see add_frame). A C-contiguous array of float32,
            float64, int8 to int64, uint8 to uint64 or bool is used in place,
            without a copy, each value read as its float64 conversion; one
            of those types that is not C-contiguous is copied once in its
            own type; others are converted once to float64. It must not
            change during the call.
starts      one start (row x, column y) per point in interior coordinates:
            any n x 2 array of integers (read_starts gives one). Point k
            starts at starts[k].
moves       moves per point; 0 or less: every point stays on its start.
shift_size  the length of each cell's table of equal slots (at least 1
            when moves is positive).
seed        0 to 2**64 - 1: the result depends on the inputs and the seed
            alone, whatever the number of threads. None: a seed from the
            operating system's cryptographic source (pass your own, e.g.
            secrets.randbits(64), to be able to repeat a run).
threads     worker threads; None: one per CPU this process may use.
progress    None, or a callable progress(points_done, moves_done), called on
            this thread at most ten times a second and once at the end; an
            exception it raises stops the walk and is raised from here.
stop        None, or a callable stop() polled on this thread at least ten
            times a second while the points walk; an exception it raises
            stops the walk at once and is raised from here (a thread other
            than the main one, which sees no Ctrl-C, stops a walk so).

The walk releases the GIL, so other Python threads run meanwhile; Ctrl-C
(KeyboardInterrupt) stops it within a tenth of a second. Errors have the
programs' texts: ValueError for a bad shift size, a start off the grid, a
landscape without its zero frame or an array of the wrong shape or kind;
MemoryError for a study that does not fit.)";

}  // namespace

void add_walks(py::module_& m) {
  // The package refuses a seed for an exact answer before it reads its
  // arguments, as the program refuses -seed before its files.
  m.attr("EXACT_SEED_REFUSAL") = kExactSeedRefusal;
  m.def(
      "density", &density, py::arg("fitness"), py::arg("starts"), py::arg("moves"),
      py::arg("shift_size"), py::kw_only(), py::arg("seed") = py::none(),
      py::arg("threads") = py::none(), py::arg("progress") = py::none(),
      py::arg("stop") = py::none(), py::arg("exact") = false, py::arg("final") = false,
      py::arg("mortality") = py::none(), py::arg("deaths") = false,
      (std::string(
           R"(density(fitness, starts, moves, shift_size, *, seed=None, threads=None, progress=None,
        stop=None, exact=False, final=False, mortality=None, deaths=False)
    -> numpy.ndarray of uint64 (float64 with exact), the shape of fitness;
       with final, a tuple (visits, final) of two such arrays; with deaths,
       a tuple (visits, final or None, deaths)

Walks every point and counts the visits of every cell.

Returns a uint64 array of the shape of `fitness`: how often the points stood
on each cell, each point's start once and then the cell after every move,
as random_move_density counts them (and random_move_plot -density for a run
of random_move). The counts add up to points x (moves + 1). With a seed the
result equals `random_move_density -seed SEED` for the same inputs, and
counting walk()'s positions and the starts with the same seed gives it
exactly.

exact=True propagates the walk's distribution instead of sampling it:
float64 expected visits, as random_move_density -exact writes them, the same
on any number of threads; a seed is then refused. final=True returns
(visits, final), final being the points on each cell after the last move
(expected, with exact).

mortality: None, or the chance in [0, 1] of dying on a move onto each cell,
of the shape of fitness, as random_move_density -mortality takes it: a dead
point takes no more moves and adds no more visits (with exact, the mass
that dies leaves the distribution). deaths=True returns (visits, final or
None, deaths), deaths being the points that died on each cell (0 without
mortality), as -deaths writes them.
)") + kStudyArguments)
          .c_str());
  m.def("walk", &walk, py::arg("fitness"), py::arg("starts"), py::arg("moves"),
        py::arg("shift_size"), py::kw_only(), py::arg("seed") = py::none(),
        py::arg("threads") = py::none(), py::arg("progress") = py::none(),
        py::arg("stop") = py::none(),
        (std::string(
             R"(walk(fitness, starts, moves, shift_size, *, seed=None, threads=None, progress=None,
     stop=None)
    -> numpy.ndarray of int32, points x moves x 2

Walks every point and returns every position.

Returns an int32 array of points x moves x 2: point k's position (row x,
column y, interior coordinates as in the trajectory file pK.txt) after each
move; the start is not included. The walks are those density() counts for
the same seed. A study whose positions (8 bytes a move) need more memory
than the machine has is refused with a MemoryError saying how much.
)") + kStudyArguments)
            .c_str());
}
