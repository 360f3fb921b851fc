// An RGB picture in memory: 8 bits per channel, rows top to bottom, as the
// PNG writer takes it.
#ifndef RANDOM_MOVE_PLOT_IMAGE_H_
#define RANDOM_MOVE_PLOT_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

struct rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const rgb&, const rgb&) = default;
};

struct image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3 bytes

  image() = default;
  image(int w, int h, rgb fill) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 3) {
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
      pixels[i] = fill.r;
      pixels[i + 1] = fill.g;
      pixels[i + 2] = fill.b;
    }
  }

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

  void set(int x, int y, rgb colour) {
    uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
  }

  rgb at(int x, int y) const {
    const uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

#endif  // RANDOM_MOVE_PLOT_IMAGE_H_
