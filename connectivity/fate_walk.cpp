// The walk with fates: the engine's group walk (engine/group_walk.h) with a
// policy of its own, over the same tables and streams, with one more 16-byte
// record a cell, its fate: the patch id and the death threshold. Where the
// engine counts the cell a point stands on before it moves, this walk also
// settles the point's arrival there, whose fate record was fetched with the
// cell's table a group's moves before: the link it makes, then the death
// draw. The stream order is the law's (the slot of move m, the death draw of
// move m, the slot of move m + 1), since nothing else is drawn between.
//
// Which of the two a walk needs is a template parameter, so that each walk
// runs only its own work; a dead point leaves its group at once (the last
// point takes its place), so the group's later moves are those of the
// living. Visits are counted as the engine counts them; deaths and final
// counts, one a point at most, go into the result.
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/quote.h"
#include "connectivity/fates.h"
#include "engine/cell_tables.h"
#include "engine/group_walk.h"
#include "engine/point_stream.h"
#include "grid/layer_reader.h"
#include "platform/fresh_pages.h"
#include "platform/parallel.h"

namespace {

using namespace group_walk;

bool on_frame(const density_study& study, int64_t cell) {
  const int64_t row = cell / study.columns, column = cell % study.columns;
  return row == 0 || column == 0 || row == study.rows - 1 || column == study.columns - 1;
}

std::string shortest_text(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

Status check_patches(const density_study& study, const int32_t* patches, std::string_view name) {
  const int64_t cells = cells_of(study);
  if (cells > 0 && patches == nullptr) return Status::error("no patch ids");
  for (int64_t i = 0; i < cells; ++i) {
    const int32_t id = patches[i];
    if (id == 0) continue;
    const int64_t row = i / study.columns, column = i % study.columns;
    if (id < 0)
      return Status::error(cell_place(name, row, column) + patch_id_fault(std::to_string(id)));
    if (on_frame(study, i)) {
      return Status::error(cell_place(name, row, column) + patch_frame_fault(std::to_string(id)));
    }
  }
  return Status::ok();
}

Status check_mortality(const density_study& study, const double* mortality, std::string_view name) {
  const int64_t cells = cells_of(study);
  if (cells > 0 && mortality == nullptr) return Status::error("no chances of death");
  for (int64_t i = 0; i < cells; ++i) {
    const double p = mortality[i];
    if (p >= 0 && p <= 1) continue;
    return Status::error(cell_place(name, i / study.columns, i % study.columns) +
                         chance_fault(shortest_text(p)));
  }
  return Status::ok();
}

namespace {

// A cell's fate: its patch, and whether a point that arrives there takes a
// death draw (`draws`) and dies below `threshold` = floor(p x 2^64), or
// whatever the draw (`certain`, p = 1, whose 2^64 no 64-bit word holds).
struct alignas(16) fate_cell {
  uint64_t threshold = 0;
  int32_t patch = 0;
  uint16_t draws = 0;
  uint16_t certain = 0;
};

// A cell's table and its fate in one record, so that one fetch brings both:
// 32 bytes (half a cache line) for the 16-bit sums.
template <class End>
struct alignas(sizeof(cell_ends<End>) + sizeof(fate_cell) <= 32 ? 32 : 64) fate_entry {
  cell_ends<End> ends;
  fate_cell fate;
};
static_assert(sizeof(fate_entry<uint16_t>) == 32 && sizeof(fate_entry<uint32_t>) == 64);

// The next 64 bits of a stream read as 32-bit words, low then high: two
// next_word calls in one, with one output taken either way.
// The points of a group read their streams in step (a rejected slot, one
// in millions of draws, aside), so the branch on the half-read state is
// the same for all of them and well predicted.
inline uint64_t next_two_words(point_words& w) {
  const uint64_t x = next_output(w.stream);
  if (!w.high_unread) return x;
  const uint64_t word = uint64_t{w.high} | x << 32;
  w.high = static_cast<uint32_t>(x >> 32);
  return word;
}

// floor(p x 2^64) for 0 <= p < 1: exact, and below 2^64.
uint64_t threshold_of(double p) { return static_cast<uint64_t>(std::ldexp(p, 64)); }

void add_atomic(uint64_t* counts, int64_t cell, uint64_t amount) {
  std::atomic_ref<uint64_t>(counts[cell]).fetch_add(amount, std::memory_order_relaxed);
}

// The group walk's policy with fates (engine/group_walk.h), one a worker:
// what the worker keeps besides its visits. Dies: the cells may kill;
// Links: the arrivals on patches are counted.
template <bool Dies, bool Links>
struct fate_policy {
  static constexpr bool kFates = true;
  struct point {
    int32_t source;
    int32_t patch;  // the patch of the cell it stands on
    int slot;       // its list of patches reached
  };
  template <class End>
  using entry = fate_entry<End>;
  template <class End>
  static const cell_ends<End>& ends(const fate_entry<End>& e) {
    return e.ends;
  }

  const int32_t* patches = nullptr;  // the layer's, for the sources
  uint64_t* deaths = nullptr;
  link_counts links;
  uint64_t alive = 0;
  std::vector<int32_t> reached[kGroupCapacity];

  void start(point& p, int64_t cell, int slot) {
    p.source = patches != nullptr ? patches[cell] : 0;
    p.patch = p.source;
    p.slot = slot;
    if constexpr (Links) {
      reached[slot].clear();
      links.add_started(p.source, 1);
    }
  }

  [[gnu::noinline]] void arrive(point& p, int32_t patch, int64_t move) {
    std::vector<int32_t>& list = reached[p.slot];
    if (std::find(list.begin(), list.end(), patch) != list.end()) return;
    list.push_back(patch);
    links.add_arrival(p.source, patch, move);
  }

  // The arrival of a point on `here` by move number `move`: its link, then
  // its death draw. False when it died there.
  template <class End>
  bool settle(point& p, point_words& words, const fate_entry<End>& cell, int64_t here,
              int64_t move) {
    const fate_cell& fate = cell.fate;
    if constexpr (Links) {
      if (fate.patch != p.patch) [[unlikely]] {
        p.patch = fate.patch;
        if (fate.patch != 0 && fate.patch != p.source) arrive(p, fate.patch, move);
      }
    }
    if constexpr (Dies) {
      if (fate.draws != 0) {
        const uint64_t x = next_two_words(words);
        // One branch for both ways to die.
        if ((x < fate.threshold) | (fate.certain != 0)) {
          if (deaths != nullptr) add_atomic(deaths, here, 1);
          return false;
        }
      }
    }
    return true;
  }

  void survived(int points) { alive += static_cast<uint64_t>(points); }
};

// Fresh pages freed on every way out.
struct page_block {
  void* memory = nullptr;
  std::size_t bytes = 0;
  page_block() = default;
  page_block(const page_block&) = delete;
  page_block& operator=(const page_block&) = delete;
  ~page_block() {
    if (memory != nullptr) fresh_pages_free(memory, bytes);
  }
  bool allocate(std::size_t n) {
    bytes = std::max<std::size_t>(n, 1);
    memory = fresh_pages_allocate(bytes);
    return memory != nullptr;
  }
};

// The fate of cell i from the layers.
fate_cell fate_of(const fate_layers& layers, int64_t i) {
  fate_cell fate;
  if (layers.patches != nullptr) fate.patch = layers.patches[i];
  if (layers.mortality != nullptr && layers.mortality[i] > 0) {
    fate.draws = 1;
    if (layers.mortality[i] >= 1) {
      fate.certain = 1;
    } else {
      fate.threshold = threshold_of(layers.mortality[i]);
    }
  }
  return fate;
}

// The tables of a walk with fates: the engine's tables, built as it builds
// them, copied beside the fates, and given back.
template <class End>
Status build_entries(const density_study& study, const fate_layers& layers,
                     const density_hooks& hooks, const walk_state& state, int64_t workers,
                     page_block* block) {
  const int64_t cells = cells_of(study);
  cell_table<End> table;
  Status status = build_tables(study, hooks, state, workers, &table);
  if (!status.is_ok()) return status;
  if (!block->allocate(static_cast<std::size_t>(cells) * sizeof(fate_entry<End>))) {
    return Status::out_of_memory("no memory for the tables of " + std::to_string(cells) +
                                 " cells");
  }
  auto* entries = static_cast<fate_entry<End>*>(block->memory);
  const cell_ends<End>* ends = table.data();
  constexpr int64_t kBlock = int64_t{1} << 16;
  const int64_t blocks = (cells + kBlock - 1) / kBlock;
  run_pieces(blocks, std::max<int64_t>(1, std::min(workers, blocks)), [&](int64_t b) {
    const int64_t end = std::min(cells, (b + 1) * kBlock);
    for (int64_t i = b * kBlock; i < end; ++i) entries[i] = {ends[i], fate_of(layers, i)};
  });
  return Status::ok();
}

template <class End, bool Dies, bool Links>
Status walk_with(const density_study& study, const fate_layers& layers, const density_hooks& hooks,
                 fate_outputs* outputs) {
  using policy = fate_policy<Dies, Links>;
  const int64_t cells = cells_of(study);
  walk_state state;
  const int64_t workers = plan_walk(state, study);
  page_block entry_block;
  if (state.moves > 0) {
    Status status = build_entries<End>(study, layers, hooks, state, workers, &entry_block);
    if (!status.is_ok()) return status;
  } else if (hooks.fitness_done) {
    hooks.fitness_done(cells);
  }
  page_block own_visits;
  uint64_t* visits = outputs->visits;
  if (visits == nullptr) {
    if (!own_visits.allocate(static_cast<std::size_t>(cells) * 8)) {
      return Status::out_of_memory("no memory for the visits of " + std::to_string(cells) +
                                   " cells");
    }
    visits = static_cast<uint64_t*>(own_visits.memory);
  }
  clear_counts(visits, cells, workers);
  if (outputs->deaths != nullptr) clear_counts(outputs->deaths, cells, workers);
  if (outputs->final_counts != nullptr) clear_counts(outputs->final_counts, cells, workers);
  state.final_counts = outputs->final_counts;

  std::vector<std::unique_ptr<policy>> mine;
  for (int64_t t = 0; t < workers; ++t) {
    mine.push_back(std::make_unique<policy>());
    mine.back()->patches = layers.patches;
    mine.back()->deaths = outputs->deaths;
  }
  const auto* tables = static_cast<const fate_entry<End>*>(entry_block.memory);
  Status status = count_walk<End, policy>(
      state, workers, hooks, tables, wide_target{visits},
      [&](int64_t t) -> policy& { return *mine[static_cast<std::size_t>(t)]; });
  if (!status.is_ok()) return status;
  outputs->alive = 0;
  for (const auto& m : mine) {
    outputs->alive += m->alive;
    if (outputs->links != nullptr) outputs->links->merge(m->links);
  }
  return Status::ok();
}

template <class End>
Status walk_of_width(const density_study& study, const fate_layers& layers,
                     const density_hooks& hooks, fate_outputs* outputs) {
  // A layer of chances of 0 alone takes no draw: the walk without one.
  const bool dies = layers.mortality != nullptr &&
                    std::any_of(layers.mortality, layers.mortality + cells_of(study),
                                [](double p) { return p > 0; });
  const bool links = outputs->links != nullptr;
  if (dies && links) return walk_with<End, true, true>(study, layers, hooks, outputs);
  if (dies) return walk_with<End, true, false>(study, layers, hooks, outputs);
  if (links) return walk_with<End, false, true>(study, layers, hooks, outputs);
  return walk_with<End, false, false>(study, layers, hooks, outputs);
}

}  // namespace

Status count_fates(const density_study& study, const fate_layers& layers,
                   const density_hooks& hooks, fate_outputs* outputs) {
  Status status = check_study(study);
  if (status.is_ok() && layers.patches != nullptr) {
    status = check_patches(study, layers.patches, layers.patches_name);
  }
  if (status.is_ok() && layers.mortality != nullptr) {
    status = check_mortality(study, layers.mortality, layers.mortality_name);
  }
  if (status.is_ok() && outputs == nullptr) status = Status::error("no room for the outputs");
  if (status.is_ok() && outputs->links != nullptr && layers.patches == nullptr) {
    status = Status::error("links need patches");
  }
  if (status.is_ok() && hooks.stop && hooks.stop()) {
    status = Status::interrupted(std::string(kInterrupted));
  }
  if (!status.is_ok()) return status;
  switch (end_width_for(study.shift_size)) {
    case end_width::k16: return walk_of_width<uint16_t>(study, layers, hooks, outputs);
    case end_width::k32: return walk_of_width<uint32_t>(study, layers, hooks, outputs);
    case end_width::k64: return walk_of_width<uint64_t>(study, layers, hooks, outputs);
  }
  return Status::ok();
}
