// Each glyph row is five bits, the leftmost pixel in the highest bit.
#include "plot/number_font.h"

#include <cstdint>

namespace {

using glyph = uint8_t[kGlyphHeight];

constexpr glyph kDigits[10] = {
    {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110},  // 0
    {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110},  // 1
    {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111},  // 2
    {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110},  // 3
    {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010},  // 4
    {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110},  // 5
    {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110},  // 6
    {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000},  // 7
    {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110},  // 8
    {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100},  // 9
};
// Two by two pixels on the digits' baseline.
constexpr glyph kPoint = {0, 0, 0, 0, 0, 0b01100, 0b01100};
constexpr glyph kExponent = {0, 0, 0b01110, 0b10001, 0b11111, 0b10000, 0b01110};

// The kGlyphHeight rows of a character, or null for one the font lacks, which draw_text takes as a
// blank.
const uint8_t* glyph_of(char c) {
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == '.') return kPoint;
  if (c == 'e') return kExponent;
  return nullptr;
}

}  // namespace

int text_width(std::string_view text, int scale) {
  if (text.empty()) return 0;
  // The last glyph's gap is taken off before scaling: three characters at scale 2 are (3 * 6 - 1)
  // * 2 = 34 pixels. Empty text has no such gap, hence the case above.
  return (int(text.size()) * kGlyphAdvance - 1) * scale;
}

void draw_text(image* picture, int x, int y, std::string_view text, int scale, rgb colour) {
  for (const char c : text) {
    if (const uint8_t* rows = glyph_of(c)) {
      for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
          // Column 0 is bit 4, the highest of the five, and column 4 is bit 0.
          if (((rows[row] >> (kGlyphWidth - 1 - column)) & 1) == 0) continue;
          for (int dy = 0; dy < scale; ++dy) {
            for (int dx = 0; dx < scale; ++dx) {
              const int px = x + column * scale + dx, py = y + row * scale + dy;
              // Checked for each pixel, because set does not check its position; text across an
              // edge is cut there.
              if (picture->contains(px, py)) picture->set(px, py, colour);
            }
          }
        }
      }
    }
    // Outside the test for a glyph, so that a blank character moves on as far as text_width counts
    // for it.
    x += kGlyphAdvance * scale;
  }
}
