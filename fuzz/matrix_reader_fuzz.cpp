// The fitness matrix reader on arbitrary bytes. It must never crash, and it
// must agree with a reading done here field by field: the text split into
// lines and fields, every field through parse_double, every line as wide as
// the first (a line longer only by empty fields is refused for the first of
// them). A grid it returns has width x lines cells, each fitness the
// value of its field (a NaN matching a NaN) and no probability set; an error
// it returns names the first line (and field) that is at fault. The zero
// frame is checked field by field in file order: every field of the first
// and the last line, the first field of every line, and the last field of
// a line as wide as the first must read as 0. The reader into plain
// fitness values must give the same values or the same error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/parse_float.h"
#include "base/quote.h"
#include "fuzz/reference.h"
#include "grid/matrix_reader.h"

namespace {

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The first fault of the text, as the start of its message, or empty; the
// values of every field on the way.
std::string first_fault(std::string_view text, std::vector<double>* values, std::size_t* width) {
  const std::vector<std::string_view> lines = reference::split_lines(text);
  *width = lines.empty() ? 0 : reference::split_fields(lines[0]).size();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::string where = "m.txt line " + std::to_string(l + 1);
    const std::vector<std::string_view> fields = reference::split_fields(lines[l]);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f == *width) {
        // Too many fields, seen before the next parses; when every field
        // past the width is empty, the first of them is the fault.
        bool all_empty = true;
        for (std::size_t g = f; g < fields.size(); ++g) all_empty = all_empty && fields[g].empty();
        if (all_empty)
          return where + " field " + std::to_string(f + 1) + ": parsing \"\": invalid syntax";
        return where + ": ";
      }
      double value = 0;
      const NumError error = parse_double(fields[f], &value);
      if (error != NumError::kNone) {
        return where + " field " + std::to_string(f + 1) + ": parsing " + quote(fields[f]) +
               (error == NumError::kRange ? ": value out of range" : ": invalid syntax");
      }
      const bool on_frame =
          l == 0 || l + 1 == lines.size() || f == 0 || (f + 1 == *width && fields.size() == *width);
      if (on_frame && value != 0) {
        return where + " field " + std::to_string(f + 1) + ": " + quote(fields[f]) +
               " is on the border: the matrix needs a zero frame";
      }
      values->push_back(value);
    }
    if (fields.size() != *width) return where + ": ";
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  space_t space;
  int64_t width = -1;
  const Status status = parse_matrix(text, "m.txt", &space, &width, parse_plan{});

  fitness_values plain;
  int64_t plain_width = -1;
  const Status plain_status =
      parse_matrix_values(text, "m.txt", &plain, &plain_width, parse_plan{});
  if (plain_status.is_ok() != status.is_ok() || plain_status.message() != status.message()) {
    reference::fail(
        ("fitness values: \"" + plain_status.message() + "\", grid: \"" + status.message() + "\"")
            .c_str(),
        text);
  }
  if (status.is_ok() && (plain_width != width || plain.size() != space.size())) {
    reference::fail("fitness values: another shape than the grid's", text);
  }
  for (std::size_t i = 0; status.is_ok() && i < plain.size(); ++i) {
    if (std::memcmp(&plain[i], &space[i].fitness, sizeof(double)) != 0) {
      reference::fail("a fitness value differs from the grid's", text);
    }
  }

  std::vector<double> values;
  std::size_t expected_width = 0;
  const std::string fault = first_fault(text, &values, &expected_width);
  if (!fault.empty()) {
    if (status.is_ok())
      reference::fail(("accepted a matrix with the fault: " + fault).c_str(), text);
    if (!starts_with(status.message(), fault)) {
      reference::fail(("error \"" + status.message() + "\", expected \"" + fault + "...\"").c_str(),
                      text);
    }
    return 0;
  }
  if (!status.is_ok())
    reference::fail(("refused a good matrix: " + status.message()).c_str(), text);
  if (width != static_cast<int64_t>(expected_width)) reference::fail("wrong width", text);
  if (space.size() != values.size()) reference::fail("cell count is not width x lines", text);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const dot_t& cell = space[i];
    if (!same_double(cell.fitness, values[i]))
      reference::fail("a fitness differs from its field", text);
    for (int d = 1; d <= kDirections; ++d) {
      if (direction_probability(cell, d) != 0) reference::fail("a probability was set", text);
    }
  }
  return 0;
}
