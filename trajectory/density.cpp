// The sum of a visit density's counts.
#include "trajectory/density.h"

#include <numeric>

uint64_t visit_density::total() const {
  return std::accumulate(counts.begin(), counts.end(), uint64_t{0});
}
