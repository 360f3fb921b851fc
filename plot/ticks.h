// Where the ticks of an axis or a colour bar go, and their labels: round
// numbers a 1, 2 or 5 times a power of ten apart, large and small ones with
// a power of ten written as a superscript.
#ifndef RANDOM_MOVE_PLOT_TICKS_H_
#define RANDOM_MOVE_PLOT_TICKS_H_

#include <cstdint>
#include <string>
#include <vector>

// `base`, times ten to the `exponent` when that is not empty; the picture
// sets the exponent as a superscript.
struct tick_label {
  std::string base;
  std::string exponent;
  friend bool operator==(const tick_label&, const tick_label&) = default;
};

// 1, 2 or 5 times a power of ten: the smallest that puts at most about
// `wanted` ticks between low and high (low < high) and is at least `least`.
double tick_step(double low, double high, int wanted, double least = 0);

// The multiples of `step` from low to high.
std::vector<double> ticks_between(double low, double high, double step);

// `value` with as many decimals as `step` needs; from 10^5 up and below
// 10^-3 as a mantissa times a power of ten.
tick_label number_label(double value, double step);

// `value` in plain digits, with as many decimals as `step` needs, however
// large: a map coordinate (512300, -33.25).
tick_label coordinate_label(double value, double step);

// 1, 10, 100, ... up to `highest`.
std::vector<uint64_t> power_ticks(uint64_t highest);

// Counts up to 99999 as they are, powers of ten beyond as 10^k, other
// counts beyond as two digits times 10^k.
tick_label count_label(uint64_t count);

#endif  // RANDOM_MOVE_PLOT_TICKS_H_
