// The steps of each role in sharing the input (see input_sharing.h).
#include "mpi/input_sharing.h"

#include <algorithm>
#include <new>
#include <string>

#include "grid/matrix_reader.h"
#include "movement/probabilities.h"
#include "mpi/fitness_broadcast.h"
#include "platform/fatal.h"

namespace {

enum header_kind : int64_t {
  kStopped = 1,  // a fatal stop: nothing follows, the rank stops as it did
  kGrid = 2,     // allocate the node's grid of `cells` of `cell_bytes` together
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

// Where the fitness values lie among the cells.
fitness_layout layout_of(space_t* space) {
  return {space->empty() ? nullptr : &space->data()->fitness, space->size(),
          sizeof(dot_t) / sizeof(double)};
}
fitness_layout layout_of(fitness_values* values) { return {values->data(), values->size(), 1}; }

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
  if (h.kind == kStopped) follow_fatal_stop();
  return h;
}

// The node's ranks wait for each other in the grid's collectives, where no
// fatal stop of one could reach the others: a rank without its grid aborts
// the job.
void input_sharing::allocate_grid(std::size_t cells, std::size_t cell_bytes) {
  const Status allocated = grid_.allocate(ranks_, cells, cell_bytes);
  if (!allocated.is_ok()) abort_rank(ranks_, allocated.message());
}

void* input_sharing::take(std::size_t cells, std::size_t cell_bytes) {
  if (ranks_.rank != 0 || sized_) return nullptr;
  sized_ = true;
  header grid;
  grid.kind = kGrid;
  grid.cells = static_cast<int64_t>(cells);
  grid.cell_bytes = static_cast<int64_t>(cell_bytes);
  // The other leaders make their grids while this one reads.
  if (ranks_.leaders_size > 1) broadcast(&grid, ranks_.leaders);
  // Alone on its node, rank 0 reads into memory that no grid frees, so that
  // its keeper, if it has one, not the job's end, gives it back.
  if (!ranks_.node_shares()) {
    return ranks_.ranks > 1 ? own_grid_memory(cells * cell_bytes) : nullptr;
  }
  send_node(grid);
  allocate_grid(cells, cell_bytes);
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
  // The other ranks have their grids from the grid header, which the
  // reader's take of the grid's memory sent.
  if (!space->empty() && (!sized_ || (ranks_.node_shares() && space->data() != grid_.memory()))) {
    abort_rank(ranks_, "the grid was read without the job's grid memory");
  }
  if (ranks_.leaders_size == 1) return;
  broadcast(input, ranks_.leaders);
  broadcast_fitness(layout_of(space), true, ranks_.leaders);
  broadcast_starts(original_pos->data(), static_cast<std::size_t>(input->starts), ranks_.leaders);
}

// Another leader's steps 1 to 3.
template <class Cells>
void input_sharing::receive_on_leader(Cells* space, int64_t* width,
                                      std::vector<int64_t>* original_pos, header* input) {
  header_from_rank_0(input);
  if (input->kind == kGrid) {
    make_grid(*input, space);
    header_from_rank_0(input);
  }
  // A grid of no cells comes without a grid header.
  if (input->cells == 0) *space = Cells();
  *width = input->width;
  original_pos->resize(static_cast<std::size_t>(input->starts));
  broadcast_fitness(layout_of(space), false, ranks_.leaders);
  broadcast_starts(original_pos->data(), original_pos->size(), ranks_.leaders);
}

// Rank 0's next header to the leaders; a stop ends this leader as rank 0's
// fatal stop ended it, without a report of its own (rank 0 has made it):
// the stop hook, job_stop, tells this leader's node.
void input_sharing::header_from_rank_0(header* h) {
  broadcast(h, ranks_.leaders);
  if (h->kind == kStopped) follow_fatal_stop();
}

// A leader's grid of the header's cells: the node's shared grid when the
// node has other ranks, else memory of its own that no grid frees; faulted
// in either way, so that the fitness values are unpacked at the memory's
// speed.
template <class Cells>
void input_sharing::make_grid(const header& size, Cells* space) {
  const auto cells = static_cast<std::size_t>(size.cells);
  const auto cell_bytes = static_cast<std::size_t>(size.cell_bytes);
  if (ranks_.node_shares()) {
    send_node(size);
    allocate_grid(cells, cell_bytes);
    place_cells(grid_.memory(), cells, space);
    return;
  }
  const std::string failure = "no memory for a grid of " + std::to_string(cells) + " cells";
  void* memory = own_grid_memory(cells * cell_bytes);
  if (memory == nullptr || !fault_in_pages(memory, cells * cell_bytes)) abort_rank(ranks_, failure);
  place_cells(memory, cells, space);
}

// A member's step 1.
template <class Cells>
void input_sharing::receive_on_member(Cells* space, int64_t* width,
                                      std::vector<int64_t>* original_pos) {
  header h = next_from_leader();
  if (h.kind == kGrid) {
    allocate_grid(static_cast<std::size_t>(h.cells), static_cast<std::size_t>(h.cell_bytes));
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

template void input_sharing::share<space_t>(space_t*, int64_t*, std::vector<int64_t>*, int64_t);

void input_sharing::share_values(fitness_values* values, int64_t* width,
                                 std::vector<int64_t>* original_pos, int64_t num_of_point) {
  share(values, width, original_pos, num_of_point);
  // Every node's values are complete once its ranks have the input.
  if (!ranks_.leads_node() && !values->empty()) grid_.protect();
  stage_ = stage::kWalk;
}

void input_sharing::share_shape(int64_t* cells, int64_t* width, std::vector<int64_t>* original_pos,
                                int64_t num_of_point) {
  if (ranks_.ranks == 1) {
    stage_ = stage::kWalk;
    return;
  }
  header input;
  if (!ranks_.leads_node()) {
    input = next_from_leader();
  } else if (ranks_.rank == 0) {
    input.kind = kInput;
    input.cells = *cells;
    input.width = *width;
    input.starts = std::max<int64_t>(num_of_point, 0);
    if (ranks_.leaders_size > 1) broadcast(&input, ranks_.leaders);
  } else {
    header_from_rank_0(&input);
  }
  *cells = input.cells;
  *width = input.width;
  original_pos->resize(static_cast<std::size_t>(input.starts));
  if (!ranks_.leads_node()) {
    broadcast_starts(original_pos->data(), original_pos->size(), ranks_.node);
    stage_ = stage::kWalk;
    return;
  }
  if (ranks_.leaders_size > 1)
    broadcast_starts(original_pos->data(), original_pos->size(), ranks_.leaders);
  if (ranks_.node_shares()) {
    send_node(input);
    broadcast_starts(original_pos->data(), original_pos->size(), ranks_.node);
  }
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
