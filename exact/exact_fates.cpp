// The exact propagation with mortality: the chances checked, then the
// exact engine's tiled passes with deaths (exact/exact_engine.h).
#include "exact/exact_fates.h"

#include <charconv>
#include <string>

#include "exact/exact_engine.h"
#include "grid/layer_reader.h"

namespace {

// Refuses a bad study, missing arrays or a chance outside [0, 1] before any propagation starts,
// then polls the stop once and hands the chances and the optional deaths array to propagate_exact,
// which fills the outputs.
std::string shortest_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

Status propagate_exact_fates(const density_study& study, const double* mortality,
                             std::string_view mortality_name, const density_hooks& hooks,
                             double* visits, double* final_distribution, double* deaths) {
  Status status = check_study(study);
  if (!status.is_ok()) return status;
  const int64_t cells = study.rows * study.columns;
  if (cells > 0 && (mortality == nullptr || visits == nullptr)) {
    return Status::error("no room for the visits, or no chances of death");
  }
  // The test asks what is allowed, so a NaN, which fails both comparisons, is refused too. The
  // first bad cell in row order is the one named, and with no cells the divisions by columns are
  // never reached.
  for (int64_t i = 0; i < cells; ++i) {
    if (mortality[i] >= 0 && mortality[i] <= 1) continue;
    return Status::error(cell_place(mortality_name, i / study.columns, i % study.columns) +
                         chance_fault(shortest_text(mortality[i])));
  }
  if (hooks.stop && hooks.stop()) return Status::interrupted(std::string(kInterrupted));
  if (cells == 0) return Status::ok();
  return propagate_exact(study, hooks, exact_deaths{mortality, deaths}, visits, final_distribution);
}
