// The two integer grammars against their references: the option grammar
// (base prefixes, underscores) against a syntax check plus strtoll, and the
// coordinate grammar against a syntax check plus std::from_chars. Outcome,
// value and the bound given on a range error must all agree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/parse_int.h"
#include "fuzz/reference.h"

namespace {

void check(std::string_view text, NumError (*parse)(std::string_view, int64_t*),
           NumError (*expected_parse)(std::string_view, int64_t*), const char* grammar) {
  int64_t got = -7;
  int64_t expected = -7;
  const NumError got_error = parse(text, &got);
  const NumError expected_error = expected_parse(text, &expected);
  if (got_error != expected_error) {
    std::string what = std::string(grammar) + ": outcome " + reference::name(got_error) +
                       ", expected " + reference::name(expected_error);
    reference::fail(what.c_str(), text);
  }
  if (got != expected) {
    std::string what = std::string(grammar) + ": value " + std::to_string(got) + ", expected " +
                       std::to_string(expected);
    reference::fail(what.c_str(), text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, parse_int64_prefixed, reference::int_prefixed, "parse_int64_prefixed");
  check(text, parse_int64_decimal, reference::int_decimal, "parse_int64_decimal");
  return 0;
}
