// The steps of each role in sharing the input (see input_sharing.h).
#include "mpi/input_sharing.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "grid/matrix_reader.h"
#include "movement/probabilities.h"
#include "mpi/in_parallel.h"

namespace {

enum header_kind : int64_t {
  kStopped = 1,  // a fatal stop: nothing follows, the rank ends with status 1
  kWindow = 2,   // allocate the node's grid of `cells` of `cell_bytes` together
  kInput = 3,    // the input: the start indices follow
  kReady = 4,    // the probabilities are in the node's grid
};

// MPI counts are ints: large arrays go in pieces of at most 2^24 elements.
void broadcast_starts(int64_t* starts, std::size_t count, MPI_Comm comm) {
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  for (std::size_t done = 0; done < count; done += kPiece) {
    const int piece = static_cast<int>(std::min(kPiece, count - done));
    MPI_Bcast(starts + done, piece, MPI_INT64_T, 0, comm);
  }
}

// The fitness values travel between leaders as 8 bytes a cell, not 80: a
// grid's are packed into (and on the receiving leaders unpacked from) one
// buffer of 32 MiB a piece; plain fitness values go as they are.
void broadcast_fitness(space_t* space, bool sending, MPI_Comm leaders) {
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  const std::size_t cells = space->size();
  std::vector<double> buffer(std::min(kPiece, cells));
  for (std::size_t begin = 0; begin < cells; begin += kPiece) {
    const std::size_t n = std::min(kPiece, cells - begin);
    dot_t* cell = space->data() + begin;
    if (sending) {
      in_parallel(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) buffer[k] = cell[k].fitness;
      });
    }
    MPI_Bcast(buffer.data(), static_cast<int>(n), MPI_DOUBLE, 0, leaders);
    if (!sending) {
      in_parallel(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) cell[k].fitness = buffer[k];
      });
    }
  }
}

void broadcast_fitness(fitness_values* values, bool, MPI_Comm leaders) {
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  for (std::size_t begin = 0; begin < values->size(); begin += kPiece) {
    const std::size_t n = std::min(kPiece, values->size() - begin);
    MPI_Bcast(values->data() + begin, static_cast<int>(n), MPI_DOUBLE, 0, leaders);
  }
}

}  // namespace

struct input_sharing::header {
  int64_t kind = kStopped;
  int64_t cells = 0;
  int64_t cell_bytes = 0;
  int64_t width = 0;
  int64_t starts = 0;
};

void input_sharing::broadcast(header* h, MPI_Comm comm) {
  MPI_Bcast(h, sizeof(header) / sizeof(int64_t), MPI_INT64_T, 0, comm);
}

void input_sharing::send_node(const header& h) {
  header copy = h;
  broadcast(&copy, ranks_.node);
}

// A member's next header; a stop ends it (the leader's is reported).
input_sharing::header input_sharing::next_from_leader() {
  header h;
  broadcast(&h, ranks_.node);
  if (h.kind == kStopped) std::exit(1);
  return h;
}

void* input_sharing::take(std::size_t cells, std::size_t cell_bytes) {
  if (ranks_.rank != 0 || !ranks_.node_shares() || grid_.memory() != nullptr) return nullptr;
  header window;
  window.kind = kWindow;
  window.cells = static_cast<int64_t>(cells);
  window.cell_bytes = static_cast<int64_t>(cell_bytes);
  send_node(window);
  grid_.allocate(ranks_, cells, cell_bytes);
  return grid_.memory();
}

template <class Cells>
void input_sharing::share(Cells* space, int64_t* width, std::vector<int64_t>* original_pos,
                          int64_t num_of_point) {
  if (ranks_.ranks == 1) {
    stage_ = stage::kWalk;
    return;
  }
  if (!ranks_.leads_node()) {
    receive_on_member(space, width, original_pos);
    return;
  }
  header input;
  input.kind = kInput;
  if (ranks_.rank == 0) {
    input.cells = static_cast<int64_t>(space->size());
    input.width = *width;
    input.starts = std::max<int64_t>(num_of_point, 0);
    share_from_rank_0(space, original_pos, &input);
  } else {
    receive_on_leader(space, width, original_pos, &input);
  }
  if (ranks_.node_shares()) {
    send_node(input);
    broadcast_starts(original_pos->data(), static_cast<std::size_t>(input.starts), ranks_.node);
  }
  stage_ = stage::kProbabilities;
}

// Rank 0's steps 2 (the reading, step 1, is done).
template <class Cells>
void input_sharing::share_from_rank_0(Cells* space, std::vector<int64_t>* original_pos,
                                      header* input) {
  if (ranks_.node_shares() && !space->empty() && space->data() != grid_.memory()) {
    abort_rank(ranks_, "the grid is not in the node's shared memory");
  }
  if (ranks_.leaders_size == 1) return;
  broadcast(input, ranks_.leaders);
  broadcast_fitness(space, true, ranks_.leaders);
  broadcast_starts(original_pos->data(), static_cast<std::size_t>(input->starts),
                   ranks_.leaders);
}

// Another leader's steps 1 to 3.
template <class Cells>
void input_sharing::receive_on_leader(Cells* space, int64_t* width,
                                      std::vector<int64_t>* original_pos, header* input) {
  broadcast(input, ranks_.leaders);
  if (input->kind == kStopped) {  // rank 0 has reported it
    tell_stop();
    std::exit(1);
  }
  using Cell = typename Cells::value_type;
  const auto cells = static_cast<std::size_t>(input->cells);
  if (cells != 0 && ranks_.node_shares()) {
    header window = *input;
    window.kind = kWindow;
    window.cell_bytes = sizeof(Cell);
    send_node(window);
    grid_.allocate(ranks_, cells, sizeof(Cell));
    place_cells(grid_.memory(), cells, space);
  } else {
    *space = Cells();
    try {
      space->resize(cells);
    } catch (const std::bad_alloc&) {
      abort_rank(ranks_, "no memory for a grid of " + std::to_string(cells) + " cells");
    }
  }
  *width = input->width;
  original_pos->resize(static_cast<std::size_t>(input->starts));
  broadcast_fitness(space, false, ranks_.leaders);
  broadcast_starts(original_pos->data(), original_pos->size(), ranks_.leaders);
}

// A member's step 1.
template <class Cells>
void input_sharing::receive_on_member(Cells* space, int64_t* width,
                                      std::vector<int64_t>* original_pos) {
  header h = next_from_leader();
  if (h.kind == kWindow) {
    grid_.allocate(ranks_, static_cast<std::size_t>(h.cells),
                   static_cast<std::size_t>(h.cell_bytes));
    h = next_from_leader();
  }
  *width = h.width;
  original_pos->resize(static_cast<std::size_t>(h.starts));
  broadcast_starts(original_pos->data(), original_pos->size(), ranks_.node);
  if (h.cells == 0) {
    *space = Cells();
  } else {
    place_cells(grid_.memory(), static_cast<std::size_t>(h.cells), space);
  }
}

template void input_sharing::share<space_t>(space_t*, int64_t*, std::vector<int64_t>*,
                                           int64_t);

void input_sharing::share_values(fitness_values* values, int64_t* width,
                                 std::vector<int64_t>* original_pos, int64_t num_of_point) {
  share(values, width, original_pos, num_of_point);
  // Every node's values are complete once its ranks have the input.
  if (!ranks_.leads_node() && !values->empty()) grid_.protect();
  stage_ = stage::kWalk;
}

Status input_sharing::initialize_probabilities(space_t& space, int64_t w, std::string_view path) {
  if (!ranks_.leads_node()) {
    next_from_leader();  // ready
    if (!space.empty()) grid_.protect();
    return Status::ok();
  }
  Status status = ::initialize_probabilities(space, w, path);
  if (!status.is_ok()) return status;
  if (stage_ == stage::kProbabilities && ranks_.node_shares()) {
    header ready;
    ready.kind = kReady;
    send_node(ready);
  }
  stage_ = stage::kWalk;
  return status;
}

void input_sharing::tell_stop() {
  if (stage_ == stage::kInput && ranks_.rank == 0 && ranks_.leaders_size > 1) {
    header stopped;
    broadcast(&stopped, ranks_.leaders);
  }
  if (stage_ != stage::kWalk && ranks_.leads_node() && ranks_.node_shares()) {
    send_node(header());
  }
  stage_ = stage::kWalk;
}
