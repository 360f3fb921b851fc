// The walk phase: every moving point reseeds the shared generator, creates
// its trajectory file p<ids>.txt, takes its moves by its cells' shift tables
// and writes each position as it is reached.
#ifndef RANDOM_MOVE_MOVEMENT_WALK_H_
#define RANDOM_MOVE_MOVEMENT_WALK_H_

#include <atomic>
#include <cstdint>
#include <vector>

#include "grid/grid.h"
#include "movement/point_share.h"

// The run's points and this process's share of them (movement/point_share.h:
// num_of_point, first_point, point_stride), and how each walks.
struct walk_options : point_share {
  int64_t num_of_move = 0;
  int64_t shift_size = 0;
  int64_t colum = 0;
  bool show_progress = false;  // a live progress line on standard error
};

// Runs every moving point of this process's share on a pool of worker
// threads, one per CPU the process may run on, and returns when all have
// closed their files. Any failure aborts the whole run.
//
// The caller has checked that original_pos holds at least num_of_point
// indices and, when num_of_move >= 1, that shift_size >= 1, that every one
// of them lies inside `space`, and that the probabilities phase has passed
// (so that every non-zero cell has its neighbours inside the grid).
void move_points(const space_t& space, const std::vector<int64_t>& original_pos,
                 const walk_options& options);

// The walk of point `ids` from cell index i. When `moves_done` is given, it
// is raised by one after every move (it belongs to the calling thread; others
// only read it).
void random_move(const space_t& space, int64_t i, int64_t shift_size, int64_t ids,
                 const walk_options& options, std::atomic<int64_t>* moves_done = nullptr);

#endif  // RANDOM_MOVE_MOVEMENT_WALK_H_
