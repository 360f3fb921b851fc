// A process's share of a run's points. A run spread over several processes
// (the ranks of an MPI job) gives each process every point_stride-th point
// from its first_point; a run of one process walks them all. The walk
// (movement/walk.h) and the density engine (engine/density_engine.h) read
// their share from this one record, so that they cut a run alike.
#ifndef RANDOM_MOVE_MOVEMENT_POINT_SHARE_H_
#define RANDOM_MOVE_MOVEMENT_POINT_SHARE_H_

#include <cstdint>

struct point_share {
  int64_t num_of_point = 0;  // the points of the whole run, numbered 0 up
  // The points this process walks: first_point, first_point + point_stride,
  // ... below num_of_point. One process walks them all with 0 and 1.
  int64_t first_point = 0;
  int64_t point_stride = 1;
};

// How many points the share holds: 0 when first_point is past the last
// point, or when point_stride is below 1 (no share at all).
inline int64_t points_of_share(const point_share& share) {
  if (share.first_point >= share.num_of_point || share.point_stride < 1) return 0;
  return (share.num_of_point - share.first_point - 1) / share.point_stride + 1;
}

// The number in the run of the share's k-th point (k from 0 below
// points_of_share).
inline int64_t point_of_share(const point_share& share, int64_t k) {
  return share.first_point + k * share.point_stride;
}

#endif  // RANDOM_MOVE_MOVEMENT_POINT_SHARE_H_
