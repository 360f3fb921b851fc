// Colours of the picture: the viridis colour map, perceptually uniform and
// readable in grey and by colour-blind readers, and the colours that tell
// the drawn paths apart.
#ifndef RANDOM_MOVE_PLOT_COLORMAP_H_
#define RANDOM_MOVE_PLOT_COLORMAP_H_

#include <array>

#include "plot/image.h"

// 256 entries from dark purple (0) through blue and green to yellow (255).
const std::array<rgb, 256>& viridis();

// The entry for t in [0, 1]; values outside are clamped, NaN gives the top.
rgb viridis_at(double t);

// The colour of path number `path` (0, 1, ...): saturated hues a golden
// angle apart, so neighbours in number order never look alike.
rgb path_colour(int path);

// CIE L* (0 to 100) of an sRGB colour: how light it looks.
double lightness(rgb colour);

#endif  // RANDOM_MOVE_PLOT_COLORMAP_H_
