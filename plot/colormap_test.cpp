#include "plot/colormap.h"

#include <gtest/gtest.h>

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

// The colours outside the map must never be read as a value on it, nor
// paths be lost on the landscape or mistaken for one another.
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
    EXPECT_GE(nearest_on_map(path_colour(a)), 40) << a;
    for (int b = a + 1; b < kPathColours; ++b) {
      EXPECT_GE(colour_difference(path_colour(a), path_colour(b)), 30) << a << " " << b;
    }
  }
  EXPECT_EQ(path_colour(kPathColours + 3), path_colour(3));
}

}  // namespace
