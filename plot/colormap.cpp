// Viridis is defined as a path of steadily rising lightness through a
// perceptual colour space, from dark purple to yellow. Its published
// reference colours at ten evenly spaced points are the stops below; the
// table runs between them in CIELAB, a perceptual space, so lightness keeps
// rising evenly between stops as it does along the map itself.
#include "plot/colormap.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kStops = 10;
constexpr rgb kViridisStops[kStops] = {
    {0x44, 0x01, 0x54}, {0x48, 0x28, 0x78}, {0x3e, 0x4a, 0x89}, {0x31, 0x68, 0x8e},
    {0x26, 0x82, 0x8e}, {0x1f, 0x9e, 0x89}, {0x35, 0xb7, 0x79}, {0x6d, 0xcd, 0x59},
    {0xb4, 0xde, 0x2c}, {0xfd, 0xe7, 0x25},
};

struct lab {
  double l, a, b;
};

// The D65 white point of sRGB.
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;
constexpr double kDelta = 6.0 / 29.0;

double to_linear(uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t from_linear(double linear) {
  const double c = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return uint8_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0));
}

double lab_f(double t) {
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

double lab_f_inverse(double t) {
  return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0);
}

lab to_lab(rgb colour) {
  const double r = to_linear(colour.r), g = to_linear(colour.g), b = to_linear(colour.b);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = lab_f(x / kWhiteX), fy = lab_f(y / kWhiteY), fz = lab_f(z / kWhiteZ);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

rgb from_lab(lab colour) {
  const double fy = (colour.l + 16) / 116;
  const double x = kWhiteX * lab_f_inverse(fy + colour.a / 500);
  const double y = kWhiteY * lab_f_inverse(fy);
  const double z = kWhiteZ * lab_f_inverse(fy - colour.b / 200);
  const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  return {from_linear(r), from_linear(g), from_linear(b)};
}

// 256 entries along viridis from `from` to `to` (fractions of its way).
std::array<rgb, 256> build_viridis(double from, double to) {
  lab stops[kStops];
  for (int i = 0; i < kStops; ++i) stops[i] = to_lab(kViridisStops[i]);
  std::array<rgb, 256> table;
  for (int i = 0; i < 256; ++i) {
    // Whole viridis as i * 9 / 255, exactly as its table has always been.
    const double position = (from * 255 + (to - from) * i) * (kStops - 1) / 255.0;
    const int low = std::min(int(position), kStops - 2);
    const double w = position - low;
    const lab& a = stops[low];
    const lab& b = stops[low + 1];
    table[std::size_t(i)] =
        from_lab({a.l + w * (b.l - a.l), a.a + w * (b.a - a.a), a.b + w * (b.b - a.b)});
  }
  return table;
}

rgb entry_at(const std::array<rgb, 256>& table, double t) {
  if (std::isnan(t)) t = 1;
  const long index = std::lround(std::clamp(t, 0.0, 1.0) * 255.0);
  return table[std::size_t(index)];
}

double relative_luminance(rgb colour) {
  return 0.2126 * to_linear(colour.r) + 0.7152 * to_linear(colour.g) + 0.0722 * to_linear(colour.b);
}

}  // namespace

const std::array<rgb, 256>& viridis() {
  static const std::array<rgb, 256> table = build_viridis(0, 1);
  return table;
}

rgb viridis_at(double t) { return entry_at(viridis(), t); }

const std::array<rgb, 256>& landscape_ramp() {
  static const std::array<rgb, 256> table = build_viridis(kLandscapeRampStart, 1);
  return table;
}

rgb landscape_ramp_at(double t) { return entry_at(landscape_ramp(), t); }

rgb path_colour(int path) {
  static constexpr rgb kOkabeIto[kPathColours] = {
      {0x00, 0x00, 0x00}, {0xe6, 0x9f, 0x00}, {0x56, 0xb4, 0xe9}, {0x00, 0x9e, 0x73},
      {0xf0, 0xe4, 0x42}, {0x00, 0x72, 0xb2}, {0xd5, 0x5e, 0x00}, {0xcc, 0x79, 0xa7},
  };
  return kOkabeIto[path % kPathColours];
}

mark_shape path_mark(int path) {
  static constexpr mark_shape kShapes[] = {mark_shape::kCircle, mark_shape::kSquare,
                                           mark_shape::kDiamond};
  return kShapes[path / kPathColours % 3];
}

double lightness(rgb colour) { return to_lab(colour).l; }

double colour_difference(rgb a, rgb b) {
  const lab x = to_lab(a), y = to_lab(b);
  return std::hypot(x.l - y.l, x.a - y.a, x.b - y.b);
}

double contrast_ratio(rgb a, rgb b) {
  const double x = relative_luminance(a), y = relative_luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}
