// Colours of the picture: the viridis colour map, perceptually uniform and
// readable in grey and by colour-blind readers; the two colours of cells
// the map does not cover; and the colours that tell the drawn paths apart.
#ifndef RANDOM_MOVE_PLOT_COLORMAP_H_
#define RANDOM_MOVE_PLOT_COLORMAP_H_

#include <array>
#include <cstdint>

struct rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const rgb&, const rgb&) = default;
};

// Cells of fitness 0, which no point ever enters: a neutral grey, far in
// hue from every viridis colour and in lightness from its dark end.
inline constexpr rgb kZeroCell = {0xbf, 0xbf, 0xbf};
// Open cells that no point stood on, in the visits panel.
inline constexpr rgb kUnvisited = {0xff, 0xff, 0xff};

// 256 entries from dark purple (0) through blue and green to yellow (255).
const std::array<rgb, 256>& viridis();

// The entry for t in [0, 1]; values outside are clamped, NaN gives the top.
rgb viridis_at(double t);

inline constexpr int kPathColours = 20;

// The colour of the path drawn in position `path` (0, 1, ...), repeating
// after kPathColours. The first eight stay apart for readers with
// protanopia or deuteranopia; the rest lie far from every viridis colour
// and from every other path colour.
rgb path_colour(int path);

// The thin edge drawn on both sides of a path of that colour, black for a
// light colour and white for a dark one, so that a path stands out even
// where the landscape under it has nearly its colour.
rgb path_casing(rgb colour);

// CIE L* (0 to 100) of an sRGB colour: how light it looks.
double lightness(rgb colour);

// CIE 1976 colour difference: about 2.3 is the least a viewer notices.
double colour_difference(rgb a, rgb b);

#endif  // RANDOM_MOVE_PLOT_COLORMAP_H_
