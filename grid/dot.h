// One grid cell: its fitness and the nine move probabilities, in the field
// order of the directions 1 to 9.
#ifndef RANDOM_MOVE_GRID_DOT_H_
#define RANDOM_MOVE_GRID_DOT_H_

// A cell of the grid `space`. The nine p_ fields are the chances of each
// move, filled in by initialize_p; they stay 0 on a cell of fitness 0.
struct dot_t {
  double fitness = 0;
  double p_top = 0;
  double p_bottom = 0;
  double p_left = 0;
  double p_right = 0;
  double p_stay = 0;
  double p_rightTop = 0;
  double p_leftTop = 0;
  double p_rightBottom = 0;
  double p_leftBottom = 0;
};

static_assert(sizeof(dot_t) == 80);

#endif  // RANDOM_MOVE_GRID_DOT_H_
