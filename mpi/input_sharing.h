// The input's way from rank 0, which reads it, to every rank of an MPI job,
// and what a fatal stop of a rank tells the ranks that wait for it. Rank 0
// leads its node and reads straight into the node's grid; it broadcasts the
// fitness values and the start indices to the other nodes' leaders, so that
// the files need only be on its machine and the text is parsed once; each
// leader computes the probabilities into its node's grid, which the node's
// other ranks map read-only.
//
// Every message starts with a header that a leader broadcasts, to the other
// leaders or to its node. The steps of each role, [leaders] or [node] naming
// the ranks a broadcast goes to:
//
// rank 0:
//   1. reads the input; once the reader knows the grid's size, [leaders] a
//      grid header, so that the other leaders make their grids while it
//      reads on, and, if the node has other ranks, [node] the same header,
//      then the node's grid allocated together, which the reading fills;
//   2. [leaders] the input header (cells, width, start indices), then the
//      fitness values, in pieces that travel while the next is packed, and
//      the start indices;
//   3. [node] the input header and the start indices;
//   4. computes the probabilities into the node's grid; [node] ready.
//      (Plain fitness values, for a program with no probabilities, end at
//      step 3.)
// a leader of another node:
//   1. [leaders] rank 0's grid header (none for a grid of no cells);
//   2. [node] the grid header and the node's grid allocated together, or,
//      alone on its node, a grid of its own, its pages faulted in either way;
//   3. [leaders] the input header, then the fitness values into its grid,
//      each piece unpacked while the next travels, and the start indices;
//   4. and 5. as rank 0's steps 3 and 4.
//   At each of rank 0's headers it may get a stop instead, and ends with
//   status 1 once it has told its node so.
// any other rank of a node:
//   1. [node] its leader's headers: a grid to allocate together, then the
//      input header and the start indices; the grid is the node's;
//   2. [node] ready, and its pages of the grid become read-only (plain
//      fitness values: read-only at once, with no header).
// At every header a member may get a stop instead, and ends with status 1.
// A fatal stop of a leader tells a stop to whoever waits for its next
// header: the other leaders while rank 0 reads, its node until ready. A rank
// that gets a stop ends through the same path as a fatal stop, without the
// report (platform/fatal.h's follow_fatal_stop): the stop hook, job_stop,
// passes the stop on, so the driver must have installed it. An abort ends
// the whole job through MPI_Abort and tells no one; a rank that cannot have
// its part of the node's grid aborts, since the node's other ranks wait for
// it in the grid's collectives.
//
// Not thread-safe: one instance, used from the main thread only.
#ifndef RANDOM_MOVE_MPI_INPUT_SHARING_H_
#define RANDOM_MOVE_MPI_INPUT_SHARING_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "grid/grid.h"
#include "grid/grid_memory.h"
#include "grid/matrix_reader.h"
#include "mpi/job_ranks.h"
#include "mpi/node_grid.h"

class input_sharing : public grid_memory {
 public:
  explicit input_sharing(const job_ranks& ranks) : ranks_(ranks) {}

  // Rank 0's step 1: the reader's grid is its node's grid when the node has
  // other ranks, else memory of its own that no grid frees (nullptr in a
  // job of one rank, and on any other rank).
  void* take(std::size_t cells, std::size_t cell_bytes) override;

  // Steps up to the input's arrival (rank 0: 2 and 3; another leader: 1 to
  // 4; a member: 1): afterwards every rank holds the width, the first
  // num_of_point start indices and the fitness of every cell (rank 0's
  // arguments as it read them, num_of_point counted there only).
  void share(space_t* space, int64_t* width, std::vector<int64_t>* original_pos,
             int64_t num_of_point) {
    share<space_t>(space, width, original_pos, num_of_point);
  }

  // The same for a program that needs no probabilities: plain fitness
  // values, which the node's other ranks then map read-only. Nothing
  // follows on the node: this is every role's last step.
  void share_values(fitness_values* values, int64_t* width, std::vector<int64_t>* original_pos,
                    int64_t num_of_point);

  // For a job that splits the landscape (the exact answer in bands): the
  // same steps as share_values' but for the fitness values, which stay on
  // rank 0 (read into its own memory, not the node's grid): afterwards
  // every rank holds the grid's cells, the width and the start indices.
  void share_shape(int64_t* cells, int64_t* width, std::vector<int64_t>* original_pos,
                   int64_t num_of_point);

  // The probabilities: a leader computes them into its node's grid and
  // tells its node (a failure is returned, for the driver's fatal stop,
  // which tells the node); a member waits for them.
  Status initialize_probabilities(space_t& space, int64_t w, std::string_view path);

  // A fatal stop of this rank: tells whoever waits for its next header.
  void tell_stop();

 private:
  // How far this rank has come: which ranks still wait for a header of it.
  enum class stage { kInput, kProbabilities, kWalk };

  struct header;
  void broadcast(header* h, MPI_Comm comm);
  void send_node(const header& h);
  header next_from_leader();
  void allocate_grid(std::size_t cells, std::size_t cell_bytes);
  // Cells: space_t or fitness_values.
  template <class Cells>
  void share(Cells* space, int64_t* width, std::vector<int64_t>* original_pos,
             int64_t num_of_point);
  template <class Cells>
  void share_from_rank_0(Cells* space, std::vector<int64_t>* original_pos, header* input);
  template <class Cells>
  void receive_on_leader(Cells* space, int64_t* width, std::vector<int64_t>* original_pos,
                         header* input);
  void header_from_rank_0(header* h);
  template <class Cells>
  void make_grid(const header& size, Cells* space);
  template <class Cells>
  void receive_on_member(Cells* space, int64_t* width, std::vector<int64_t>* original_pos);

  const job_ranks& ranks_;
  node_grid grid_;
  stage stage_ = stage::kInput;
  // Whether rank 0's reader has taken its grid's memory.
  bool sized_ = false;
};

#endif  // RANDOM_MOVE_MPI_INPUT_SHARING_H_
