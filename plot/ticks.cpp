/*
 * Chooses round tick positions for linear and count axes and writes their labels. A caller takes a
 * step from tick_step, passes it to ticks_between for the positions, and gives the same step to
 * the label functions, whose decimals follow from it. Counts need no step: their ticks are powers
 * of ten, computed in integers. No state is kept between calls.
 */
#include "plot/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The minus sign, not the hyphen, as print sets negative numbers.
constexpr const char* kMinus = "\u2212";
constexpr const char* kTimesTen = "\u00d710";

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value));
  std::string result = text;
  // -0.0 and values that round to 0 carry no sign.
  if (value < 0 && result.find_first_not_of("0.") != std::string::npos) result = kMinus + result;
  return result;
}

}  // namespace

// The range must be positive unless `least` is, since the logarithm needs raw > 0. From 0 to 100
// with 6 wanted, raw is 16.7 and power 10, so 20 is returned.
double tick_step(double low, double high, int wanted, double least) {
  const double raw = std::max((high - low) / std::max(wanted, 1), least);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw * (1 - 1e-12)) return factor * power;
  }
  return 10 * power;
}

std::vector<double> ticks_between(double low, double high, double step) {
  std::vector<double> ticks;
  const double first = std::ceil(low / step - 1e-9);
  for (double k = first;; ++k) {
    // Multiplying afresh keeps rounding errors from adding up along the axis.
    const double value = k * step;
    if (value > high + step * 1e-9) break;
    // Turns -0.0, which ceil yields for a low just under zero, into 0.0.
    ticks.push_back(value == 0 ? 0.0 : value);
    if (ticks.size() > 1000) break;  // a guard against a step far too small
  }
  return ticks;
}

tick_label number_label(double value, double step) {
  if (value == 0) return {"0", ""};
  const int magnitude = int(std::floor(std::log10(std::fabs(value))));
  const int step_magnitude = int(std::floor(std::log10(step) + 1e-9));
  if (magnitude < 5 && magnitude >= -3) return {fixed(value, std::max(0, -step_magnitude)), ""};
  const double mantissa = value / std::pow(10.0, magnitude);
  // 250000 at step 50000 has magnitudes 5 and 4, hence one decimal: 2.5 times 10^5.
  std::string base = fixed(mantissa, std::min(std::max(0, magnitude - step_magnitude), 6));
  std::string exponent = std::to_string(std::abs(magnitude));
  if (magnitude < 0) exponent = kMinus + exponent;
  if (base == "1") return {"10", exponent};
  if (base == fixed(-1, 0)) return {std::string(kMinus) + "10", exponent};
  return {base + kTimesTen, exponent};
}

tick_label coordinate_label(double value, double step) {
  const int step_magnitude = int(std::floor(std::log10(step) + 1e-9));
  return {fixed(value, std::max(0, -step_magnitude)), ""};
}

std::vector<uint64_t> power_ticks(uint64_t highest) {
  std::vector<uint64_t> ticks;
  for (uint64_t power = 1; power <= highest; power *= 10) {
    ticks.push_back(power);
    // Stops before the multiplication could wrap past 64 bits.
    if (power > highest / 10) break;
  }
  return ticks;
}

tick_label count_label(uint64_t count) {
  if (count < 100'000) return {std::to_string(count), ""};
  int exponent = 0;
  for (uint64_t rest = count; rest >= 10; rest /= 10) ++exponent;
  uint64_t unit = 1;
  for (int i = 1; i < exponent; ++i) unit *= 10;
  uint64_t two_digits = count / unit + (count % unit >= unit / 2 ? 1 : 0);
  // Rounding can carry: 996000 gives 99 + 1 = 100, which becomes 10 with exponent 6.
  if (two_digits >= 100) {
    two_digits /= 10;
    ++exponent;
  }
  if (two_digits == 10) return {"10", std::to_string(exponent)};
  std::string base = std::to_string(two_digits / 10);
  if (two_digits % 10 != 0) {
    base += '.';
    base += char('0' + two_digits % 10);
  }
  return {base + kTimesTen, std::to_string(exponent)};
}
