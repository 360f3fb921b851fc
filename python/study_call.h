// What every walk of the module does around the engine: the hooks that
// let Python see a Ctrl-C and call the caller's stop and progress
// functions while the GIL is released, the study made of a call's arguments, its check,
// the warning of cells where the walk cannot move, and a layer's array. density and walk
// (python/walks.cpp) and the walk with fates (python/fates.cpp) share them.
#ifndef RANDOM_MOVE_PYTHON_STUDY_CALL_H_
#define RANDOM_MOVE_PYTHON_STUDY_CALL_H_

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <optional>

#include "engine/density_engine.h"
#include "python/arrays.h"
#include "python/errors.h"

namespace py = pybind11;

// The hooks of one call. The first Python error, from a signal handler,
// `stop` or `progress`, stops the walk and is raised once the engine
// returns.
class python_hooks {
 public:
  python_hooks(py::object progress, py::object stop_hook)
      : progress_(std::move(progress)), stop_(std::move(stop_hook)) {
    hooks_.stop = [this] { return stop(); };
    if (!progress_.is_none()) {
      hooks_.progress = [this](const density_progress& done) { report(done); };
    }
  }

  const density_hooks& hooks() const { return hooks_; }

  // After the engine has returned, with the GIL: raises what a hook met
  // (the engine's stop that follows it is then the caller's to ignore).
  void raise_if_stopped() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  bool stop() {
    py::gil_scoped_acquire locked;
    if (!failure_ && PyErr_CheckSignals() != 0) {
      failure_ = std::make_exception_ptr(py::error_already_set());
    }
    if (!failure_ && !stop_.is_none()) {
      try {
        stop_();
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
    return static_cast<bool>(failure_);
  }

  // The engine's hooks must not throw: whatever `progress` throws is kept.
  void report(const density_progress& done) {
    py::gil_scoped_acquire locked;
    if (failure_) return;
    try {
      progress_(done.points_done, done.moves_done);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  py::object progress_;
  py::object stop_;
  density_hooks hooks_;
  std::exception_ptr failure_;  // the first failure of a hook, raised once the engine returns
};

// The study of one call: the arrays are the caller's (or converted once) and
// stay alive in `fitness` and `starts` until the call returns.
struct python_study {
  typed_fitness_input fitness;
  py::array_t<int64_t> starts;
  density_study study;
};

// The study of the arguments, a seed drawn when `seed` is None; an exact
// study (`seeded` false) reads none. A bad argument raises ValueError in
// the programs' words.
python_study study_from(py::handle fitness, py::handle starts, int64_t moves, int64_t shift_size,
                        const py::object& seed, const std::optional<int64_t>& threads,
                        bool seeded = true);
void check_study_or_raise(const density_study& study);
// Cells the shift tables freeze, and directions they drop, as one
// RuntimeWarning at the caller's line, before the walk.
void warn_where_the_walk_cannot_move(const density_study& study);

using doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
// A layer beside the landscape (patches, mortality) as C-contiguous doubles
// of the study's shape, a copy only where it is needed; `what` names it in
// the refusal of an array that is not 2-D numbers or not of that shape
// (python/fates.cpp).
doubles layer_of(py::handle layer, const density_study& study, const char* what);

#endif  // RANDOM_MOVE_PYTHON_STUDY_CALL_H_
