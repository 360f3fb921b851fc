// The fitness grammar against a second route. Every text parse_double
// accepts must pass an independent syntax check and decode, bit for bit, to
// what strtod makes of it with its underscores removed (a NaN matching a
// NaN); every text it refuses must fail that check, and a range error must
// be exactly strtod's overflow to an infinity.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/parse_float.h"
#include "fuzz/reference.h"

namespace {

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // tells -0 from +0
}

bool is_infinity_word(std::string_view clean) {
  if (!clean.empty() && (clean[0] == '+' || clean[0] == '-')) clean.remove_prefix(1);
  return !clean.empty() && (clean[0] == 'i' || clean[0] == 'I');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  double got = 12345;
  const NumError error = parse_double(text, &got);

  std::string clean;
  if (!reference::float_grammar(text, &clean)) {
    if (error != NumError::kSyntax) reference::fail("accepted a text outside the grammar", text);
    if (!same_double(got, 0.0)) reference::fail("a refused text did not give 0", text);
    return 0;
  }
  if (error == NumError::kSyntax) reference::fail("refused a text of the grammar", text);

  char* end = nullptr;
  const double expected = std::strtod(clean.c_str(), &end);
  if (end != clean.c_str() + clean.size()) reference::fail("strtod stopped early", text);
  const bool overflow = std::isinf(expected) && !is_infinity_word(clean);
  if (overflow != (error == NumError::kRange)) {
    reference::fail(overflow ? "an overflow was not a range error" : "a false range error", text);
  }
  if (!same_double(got, expected)) reference::fail("decoded to another double", text);
  return 0;
}
