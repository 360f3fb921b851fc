// A small bitmap font for the numbers on the colour bar: digits, the decimal
// point and the e of an exponent, 5 by 7 pixels each, scaled by whole pixels.
#ifndef RANDOM_MOVE_PLOT_NUMBER_FONT_H_
#define RANDOM_MOVE_PLOT_NUMBER_FONT_H_

#include <string_view>

#include "plot/image.h"

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // one pixel between glyphs

// Width in pixels of `text` at `scale`, without the gap after the last glyph.
int text_width(std::string_view text, int scale);

// Draws `text` with its top left corner at (x, y); characters other than
// 0-9, '.' and 'e' are left blank. Pixels off the picture are skipped.
void draw_text(image* picture, int x, int y, std::string_view text, int scale, rgb colour);

#endif  // RANDOM_MOVE_PLOT_NUMBER_FONT_H_
