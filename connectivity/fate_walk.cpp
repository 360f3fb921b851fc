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
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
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

// A cell's fate in as few bytes as the walk needs, kept beside the
// engine's tables and fetched with them: its patch where links are
// counted, and where points die its death code. The code of a chance p is
// 0 for p = 0 (no draw), else one more than the top 16 bits of the
// threshold floor(p x 2^64) (2^16 for p = 1). A draw w whose top 16 bits
// lie at or above the code lies above the threshold: the point lives, and
// that one comparison settles all but the draws that share their top 16
// bits with the threshold or lie below it (one in 2^16, or the chance),
// which compare the whole w with the threshold, from the chance itself
// (dies_exactly).
struct no_field {};
template <bool Dies, bool Links>
struct fate_record {
  [[no_unique_address]] std::conditional_t<Links, int32_t, no_field> patch;
  [[no_unique_address]] std::conditional_t<Dies, uint32_t, no_field> death;
};
static_assert(sizeof(fate_record<true, true>) == 8 && sizeof(fate_record<true, false>) == 4 &&
              sizeof(fate_record<false, true>) == 4);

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

// floor(p x 2^64) for 0 <= p < 1: exact, and below 2^64 - 2^11.
uint64_t threshold_of(double p) { return static_cast<uint64_t>(std::ldexp(p, 64)); }

uint32_t death_code(double p) {
  if (p <= 0) return 0;
  if (p >= 1) return uint32_t{1} << 16;
  return static_cast<uint32_t>((threshold_of(p) >> 48) + 1);
}

// The rule itself: a point that drew w on a cell of chance p > 0 dies.
[[gnu::noinline]] bool dies_exactly(uint64_t w, double p) { return p >= 1 || w < threshold_of(p); }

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
  const fate_record<Dies, Links>* fates = nullptr;
  const int32_t* patches = nullptr;   // the layer's, for the sources
  const double* mortality = nullptr;  // the layer's, for dies_exactly
  uint64_t* deaths = nullptr;
  link_counts links;
  uint64_t alive = 0;
  // The patches a point has reached: the first kNear in place, compared
  // all at once (0, no patch, fills the unused places), the rest after.
  // With small patches a point enters another on most of its moves and has
  // reached a dozen or so; a search that stops at the first match took an
  // eighth of such a walk's time.
  static constexpr int kNear = 16;
  struct reached_list {
    int32_t near[kNear];
    int count;
    std::vector<int32_t> far;
  };
  reached_list reached[kGroupCapacity];

  void start(point& p, int64_t cell, int slot) {
    p.source = patches != nullptr ? patches[cell] : 0;
    p.patch = p.source;
    p.slot = slot;
    if constexpr (Links) {
      reached_list& list = reached[slot];
      std::fill(list.near, list.near + kNear, 0);
      list.count = 0;
      list.far.clear();
      links.add_started(p.source, 1);
    }
  }

  [[gnu::noinline]] void arrive(point& p, int32_t patch, int64_t move) {
    reached_list& list = reached[p.slot];
    bool seen = false;
    for (int i = 0; i < kNear; ++i) seen |= list.near[i] == patch;
    if (seen) return;
    if (list.count >= kNear) {
      if (std::find(list.far.begin(), list.far.end(), patch) != list.far.end()) return;
      list.far.push_back(patch);
    } else {
      list.near[list.count] = patch;
    }
    ++list.count;
    links.add_arrival(p.source, patch, move);
  }

  void prefetch(int64_t cell) { __builtin_prefetch(fates + cell); }

  // The arrival of a point on `here` by move number `move`: its link, then
  // its death draw. False when it died there.
  bool settle(point& p, point_words& words, int64_t here, int64_t move) {
    const fate_record<Dies, Links> fate = fates[here];
    if constexpr (Links) {
      if (fate.patch != p.patch) [[unlikely]] {
        p.patch = fate.patch;
        if (fate.patch != 0 && fate.patch != p.source) arrive(p, fate.patch, move);
      }
    }
    if constexpr (Dies) {
      const uint32_t code = fate.death;
      if (code != 0) {
        const uint64_t w = next_two_words(words);
        // Below the code: the threshold's top bits or under, where the
        // whole draw decides; at the code or above: alive.
        if ((w >> 48) < code) [[unlikely]] {
          if (dies_exactly(w, mortality[here])) {
            if (deaths != nullptr) add_atomic(deaths, here, 1);
            return false;
          }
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

// The fates of every cell, on `workers` threads.
template <bool Dies, bool Links>
void fill_fates(const fate_layers& layers, int64_t cells, int64_t workers,
                fate_record<Dies, Links>* fates) {
  constexpr int64_t kBlock = int64_t{1} << 16;
  const int64_t blocks = (cells + kBlock - 1) / kBlock;
  run_pieces(blocks, std::max<int64_t>(1, std::min(workers, blocks)), [&](int64_t b) {
    const int64_t end = std::min(cells, (b + 1) * kBlock);
    for (int64_t i = b * kBlock; i < end; ++i) {
      if constexpr (Links) fates[i].patch = layers.patches[i];
      if constexpr (Dies) fates[i].death = death_code(layers.mortality[i]);
    }
  });
}

// The walk of the points with fates: the engine's tables, built as the
// engine builds them, the fates beside them, and the engine's group walk
// with the fates' policy.
template <class End, bool Dies, bool Links>
Status walk_with(const density_study& study, const fate_layers& layers, const density_hooks& hooks,
                 uint64_t* visits, fate_outputs* outputs) {
  using policy = fate_policy<Dies, Links>;
  using record = fate_record<Dies, Links>;
  const int64_t cells = cells_of(study);
  walk_state state;
  const int64_t workers = plan_walk(state, study);
  cell_table<End> table;
  page_block fates;
  if (state.moves > 0) {
    Status status = build_tables(study, hooks, state, workers, &table);
    if (!status.is_ok()) return status;
    if (!fates.allocate(static_cast<std::size_t>(cells) * sizeof(record))) {
      return Status::out_of_memory("no memory for the fates of " + std::to_string(cells) +
                                   " cells");
    }
    // On the pages the tables take, for the same reason.
    if (on_huge_pages(state, cells)) fresh_pages_advise_huge(fates.memory, fates.bytes);
    fill_fates(layers, cells, workers, static_cast<record*>(fates.memory));
  } else if (hooks.fitness_done) {
    hooks.fitness_done(cells);
  }
  clear_counts(visits, cells, workers);
  if (outputs->deaths != nullptr) clear_counts(outputs->deaths, cells, workers);
  if (outputs->final_counts != nullptr) clear_counts(outputs->final_counts, cells, workers);
  state.final_counts = outputs->final_counts;

  std::vector<std::unique_ptr<policy>> mine;
  for (int64_t t = 0; t < workers; ++t) {
    mine.push_back(std::make_unique<policy>());
    mine.back()->fates = static_cast<const record*>(fates.memory);
    mine.back()->patches = layers.patches;
    mine.back()->mortality = layers.mortality;
    mine.back()->deaths = outputs->deaths;
  }
  Status status = count_walk<End, policy>(
      state, workers, hooks, table.data(), wide_target{visits},
      [&](int64_t t) -> policy& { return *mine[static_cast<std::size_t>(t)]; });
  if (!status.is_ok()) return status;
  outputs->alive = 0;
  for (const auto& m : mine) outputs->alive += m->alive;
  if constexpr (Links) {
    // The workers' links merged pairwise, each round's merges side by side
    // (worker t takes in worker t + step), so the merging takes the time
    // of log2(workers) merges, not of one merge a worker after another.
    for (int64_t step = 1; step < workers; step *= 2) {
      const int64_t merges = (workers - step + 2 * step - 1) / (2 * step);
      run_pieces(merges, merges, [&](int64_t k) {
        const auto t = static_cast<std::size_t>(2 * step * k);
        mine[t]->links.merge(std::move(mine[t + static_cast<std::size_t>(step)]->links));
      });
    }
    if (outputs->links != nullptr && !mine.empty())
      outputs->links->merge(std::move(mine[0]->links));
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
  page_block own_visits;
  uint64_t* visits = outputs->visits;
  if (visits == nullptr) {
    if (!own_visits.allocate(static_cast<std::size_t>(cells_of(study)) * 8)) {
      return Status::out_of_memory("no memory for the visits of " +
                                   std::to_string(cells_of(study)) + " cells");
    }
    visits = static_cast<uint64_t*>(own_visits.memory);
  }
  if (dies && links) return walk_with<End, true, true>(study, layers, hooks, visits, outputs);
  if (dies) return walk_with<End, true, false>(study, layers, hooks, visits, outputs);
  if (links) return walk_with<End, false, true>(study, layers, hooks, visits, outputs);
  // No fates to settle: the engine's walk, every point alive at its end.
  Status status = count_visits(study, hooks, visits, outputs->final_counts);
  if (!status.is_ok()) return status;
  if (outputs->deaths != nullptr) {
    std::fill(outputs->deaths, outputs->deaths + cells_of(study), uint64_t{0});
  }
  outputs->alive = static_cast<uint64_t>(points_of_share(study));
  return Status::ok();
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
