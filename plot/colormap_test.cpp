#include "plot/colormap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

int distance(rgb a, rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

TEST(Viridis, RunsFromPurpleToYellowGettingLighterAllTheWay) {
  EXPECT_EQ(viridis()[0], (rgb{0x44, 0x01, 0x54}));
  EXPECT_EQ(viridis()[255], (rgb{0xfd, 0xe7, 0x25}));
  // Rounding to 8 bits may hold the lightness still for an entry, but over
  // four entries it always rises.
  for (std::size_t i = 1; i < 256; ++i) {
    EXPECT_GE(lightness(viridis()[i]), lightness(viridis()[i - 1]) - 0.05) << "entry " << i;
    if (i >= 4) {
      EXPECT_GT(lightness(viridis()[i]), lightness(viridis()[i - 4]) + 0.5) << "entry " << i;
    }
  }
}

TEST(Viridis, MatchesTheReferenceColoursBetweenItsStops) {
  // The map's reference colours at a quarter, a half and three quarters.
  EXPECT_LE(distance(viridis_at(0.25), {0x3b, 0x52, 0x8b}), 6);
  EXPECT_LE(distance(viridis_at(0.5), {0x21, 0x91, 0x8c}), 6);
  EXPECT_LE(distance(viridis_at(0.75), {0x5e, 0xc9, 0x62}), 6);
  EXPECT_EQ(viridis_at(-1), viridis()[0]);
  EXPECT_EQ(viridis_at(2), viridis()[255]);
}

TEST(LandscapeRamp, IsViridisFromWhereBlackContrastsWithIt) {
  EXPECT_LE(distance(landscape_ramp()[0], viridis_at(kLandscapeRampStart)), 3);
  EXPECT_EQ(landscape_ramp()[255], viridis()[255]);
  EXPECT_EQ(landscape_ramp_at(0.5), landscape_ramp()[128]);
  EXPECT_EQ(landscape_ramp_at(std::nan("")), landscape_ramp()[255]);
  for (std::size_t i = 4; i < 256; ++i) {
    EXPECT_GT(lightness(landscape_ramp()[i]), lightness(landscape_ramp()[i - 4]) + 0.3) << i;
  }
}

TEST(Contrast, IsTheRatioOfRelativeLuminances) {
  const rgb black = {0, 0, 0}, white = {0xff, 0xff, 0xff};
  EXPECT_DOUBLE_EQ(contrast_ratio(black, white), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio(white, black), 21);
  EXPECT_DOUBLE_EQ(contrast_ratio({0x80, 0x40, 0x20}, {0x80, 0x40, 0x20}), 1);
  // WCAG's own examples: #767676 on white is 4.54:1, #777777 4.48:1.
  EXPECT_NEAR(contrast_ratio({0x76, 0x76, 0x76}, white), 4.54, 0.005);
  EXPECT_NEAR(contrast_ratio({0x77, 0x77, 0x77}, white), 4.48, 0.005);
}

// The colours outside the map must never be read as a value on it, nor
// paths be mistaken for one another.
TEST(Colours, StandApartFromTheMapAndEachOther) {
  const auto nearest_on_map = [](rgb colour) {
    double nearest = 1e9;
    for (const rgb& entry : viridis())
      nearest = std::min(nearest, colour_difference(colour, entry));
    return nearest;
  };
  EXPECT_GE(nearest_on_map(kZeroCell), 25);
  EXPECT_GE(nearest_on_map(kUnvisited), 25);
  EXPECT_GE(colour_difference(kZeroCell, kUnvisited), 20);
  for (int a = 0; a < kPathColours; ++a) {
    for (int b = a + 1; b < kPathColours; ++b) {
      EXPECT_GE(colour_difference(path_colour(a), path_colour(b)), 20) << a << " " << b;
    }
  }
  // After eight the colours come round again, and the marks' shape tells
  // apart the paths that share one.
  for (int a = 0; a < kMostPaths; ++a) {
    EXPECT_EQ(path_colour(a), path_colour(a % kPathColours)) << a;
    for (int b = a + 1; b < kMostPaths; ++b) {
      if (path_colour(a) == path_colour(b)) {
        EXPECT_NE(path_mark(a), path_mark(b)) << a << " " << b;
      }
    }
  }
  EXPECT_EQ(path_mark(0), mark_shape::kCircle);
  EXPECT_EQ(path_mark(8), mark_shape::kSquare);
  EXPECT_EQ(path_mark(16), mark_shape::kDiamond);
}

// What a reader with a colour-vision deficiency sees, by the matrices of
// Machado, Oliveira and Fernandes (2009) at full severity, which act on
// linear RGB.
using cvd_matrix = std::array<std::array<double, 3>, 3>;
constexpr cvd_matrix kProtanopia = {{{0.152286, 1.052583, -0.204868},
                                     {0.114503, 0.786281, 0.099216},
                                     {-0.003882, -0.048116, 1.051998}}};
constexpr cvd_matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968},
                                       {0.280085, 0.672501, 0.047413},
                                       {-0.011820, 0.042940, 0.968881}}};

rgb seen_with(const cvd_matrix& m, rgb colour) {
  const auto to_linear = [](uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const auto from_linear = [](double v) {
    v = std::clamp(v, 0.0, 1.0);
    const double c = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return uint8_t(std::lround(c * 255));
  };
  const double in[3] = {to_linear(colour.r), to_linear(colour.g), to_linear(colour.b)};
  double out[3];
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  return {from_linear(out[0]), from_linear(out[1]), from_linear(out[2])};
}

TEST(Colours, TheFirstEightPathsStayApartForColourBlindReaders) {
  // Okabe and Ito's eight, the set the first paths take.
  const rgb okabe_ito[8] = {{0x00, 0x00, 0x00}, {0xe6, 0x9f, 0x00}, {0x56, 0xb4, 0xe9},
                            {0x00, 0x9e, 0x73}, {0xf0, 0xe4, 0x42}, {0x00, 0x72, 0xb2},
                            {0xd5, 0x5e, 0x00}, {0xcc, 0x79, 0xa7}};
  for (int a = 0; a < 8; ++a) EXPECT_EQ(path_colour(a), okabe_ito[a]) << a;
  // The simulation itself: grey stays grey, and a red and a green far
  // apart for most readers fall together for these.
  const rgb red = {0xa0, 0x46, 0x00}, green = {0x64, 0x64, 0x00};
  EXPECT_GT(colour_difference(red, green), 40);
  for (const cvd_matrix* m : {&kProtanopia, &kDeuteranopia}) {
    EXPECT_LT(colour_difference(seen_with(*m, {0x80, 0x80, 0x80}), {0x80, 0x80, 0x80}), 1.5);
    EXPECT_LT(colour_difference(seen_with(*m, red), seen_with(*m, green)), 8);
    for (int a = 0; a < 8; ++a) {
      for (int b = a + 1; b < 8; ++b) {
        EXPECT_GE(colour_difference(seen_with(*m, path_colour(a)), seen_with(*m, path_colour(b))),
                  15)
            << (m == &kProtanopia ? "protanopia " : "deuteranopia ") << a << " " << b;
      }
    }
  }
}

// The casing keeps at least 3:1 (the least WCAG asks of graphics a reader
// must make out) against every colour the landscape under a path may
// have, and against every path colour but black, which keeps 3:1 against
// the landscape itself: so every path's edge shows, on every cell.
TEST(Colours, EveryPathShowsOverEveryColourOfTheLandscape) {
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_GE(contrast_ratio(kCasing, landscape_ramp()[i]), 3) << "ramp entry " << i;
  }
  EXPECT_GE(contrast_ratio(kCasing, kZeroCell), 3);
  for (int a = 0; a < kPathColours; ++a) {
    const rgb c = path_colour(a);
    if (c == kCasing) {
      for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_GE(contrast_ratio(c, landscape_ramp()[i]), 3) << a << " on ramp entry " << i;
      }
    } else {
      EXPECT_GE(contrast_ratio(c, kCasing), 3) << a;
    }
  }
  // Whole viridis would not do: its dark end is nearly black.
  EXPECT_LT(contrast_ratio(kCasing, viridis()[0]), 1.5);
}

}  // namespace
