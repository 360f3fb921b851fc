// The walk with fates: the density engine's walk (engine/density_engine.h)
// on a landscape whose cells may also carry a patch id and a chance of
// death, giving besides the visits the deaths of every cell, the points
// alive after the last move, the cells they end on, and the links between
// patches (connectivity/link_counts.h). random_move_density's -patches,
// -mortality, -deaths and -connectivity, and the Python and R doors, call it.
//
// The law. Each move is the engine's: draw the slot, step, count the visit.
// Then, where the cell reached has a chance p of death above 0, the point
// takes the next 64 bits of its stream, two 32-bit words, low then high (the
// low half of an output already half read is its high half, then the low
// half of the next), as w, and dies when w < floor(p x 2^64) (p = 1: always).
// A dead point takes no more moves and adds no more visits. Where p is 0 no
// bits are taken, so a walk without mortality, or with chances of 0 alone,
// is exactly count_visits' walk, on any number of threads or processes.
//
// Links. A point's source is the patch of its start cell (0 outside every
// patch). It reaches patch j != source, j != 0, on the first move that ends
// on a cell of j, alive or dying on that move; its first-arrival move is
// that move's number, 1 to num_of_move. Each pair (source, j) keeps a
// histogram of first-arrival moves, and each source the points it started.
//
// Errors are Status values; nothing here ends or signals the process. The
// arrays are the caller's; the call keeps no pointer after it returns.
#ifndef RANDOM_MOVE_CONNECTIVITY_FATES_H_
#define RANDOM_MOVE_CONNECTIVITY_FATES_H_

#include <cstdint>
#include <string_view>

#include "base/status.h"
#include "connectivity/link_counts.h"
#include "engine/density_engine.h"

// What the cells carry besides their fitness: rows x columns values each,
// row by row, frame included, as the study's fitness. Null: none (no
// patches: every cell is patch 0; no mortality: no point dies).
struct fate_layers {
  // Patch ids: 0 for no patch, otherwise 1 to 2^31 - 1; frame cells 0.
  const int32_t* patches = nullptr;
  // Chances of death in [0, 1] (the frame's apply only to a point that
  // starts on the frame, where it stays).
  const double* mortality = nullptr;
  // How the layers are named in error texts (their files, or a binding's
  // arguments).
  std::string_view patches_name = "patches";
  std::string_view mortality_name = "mortality";
};

// What a walk gives. Every array is rows x columns, the caller's, aligned
// to 8 bytes, and filled (not added to); null: not wanted.
struct fate_outputs {
  uint64_t* visits = nullptr;        // count_visits' counts
  uint64_t* deaths = nullptr;        // points that died on each cell
  uint64_t* final_counts = nullptr;  // points alive on each cell after the last move
  // The links of this process's points, added to (needs patches).
  link_counts* links = nullptr;
  // Set by the walk: this process's points alive after the last move.
  uint64_t alive = 0;
};

// The checks of the layers, with the matrix reader's words, naming the
// first bad cell by line and field of the layer's name:
//   P line 2 field 3: "-4" is not a patch id: ids are 0 (no patch) or whole
//     numbers from 1 to 2147483647
//   P line 1 field 2: "7" is on the border: the patches need a frame of 0
//   M line 3 field 3: "1.5" is not a chance: chances lie in [0, 1]
// (grid/layer_reader.h has the words, for a binding that holds ids in a
// wider type and checks their range itself; an int32 array can only hold a
// negative).
Status check_patches(const density_study& study, const int32_t* patches, std::string_view name);
Status check_mortality(const density_study& study, const double* mortality, std::string_view name);

// check_study, the layers' checks, then the walk of this process's points
// (the study's share), the hooks as count_visits takes them. Without
// patches, links must be null; visits, deaths and final_counts may each be
// null. The counts do not depend on the threads or on the share's split:
// summing the outputs of every share gives the outputs of one process.
Status count_fates(const density_study& study, const fate_layers& layers,
                   const density_hooks& hooks, fate_outputs* outputs);

#endif  // RANDOM_MOVE_CONNECTIVITY_FATES_H_
