// The option parser on arbitrary command lines: the input split at NUL
// bytes into arguments, parsed with the five options of a run
// (driver/run_options.h). The outcome, its message, the arguments left
// over and every option's final value must be those of a second parser
// written here from the syntax rules; and every integer it accepts must
// read back from its decimal text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/flags.h"
#include "base/parse_int.h"
#include "base/quote.h"
#include "driver/run_options.h"
#include "fuzz/reference.h"

namespace {

// Equality compares both arrays element by element, so one test covers the five options. An option
// that no argument sets keeps its zero or empty string here, so that test also covers the starting
// values in run_options.
struct option_values {
  int64_t ints[3] = {0, 0, 0};  // num_of_point, num_of_move, shift_size
  std::string strings[2];       // matrix, original_coordinate
  bool operator==(const option_values&) const = default;
};

// A name's position is its slot in option_values::ints, and the fuzz entry fills its own
// option_values in the same order; reorder one and the other must follow.
const char* const kIntNames[] = {"num_of_point", "num_of_move", "shift_size"};
const char* const kStringNames[] = {"matrix", "original_coordinate"};

// After an error or a help request, `remaining` stays empty and `values` holds what was set up to
// that point; the caller compares the two on kOk alone.
struct second_outcome {
  parse_outcome::Kind kind = parse_outcome::kOk;
  std::string message;
  std::vector<std::string> remaining;
  option_values values;
};

// The syntax rules, argument by argument.
second_outcome second_parse(const std::vector<std::string>& args) {
  second_outcome result;
  std::size_t k = 0;
  auto error = [&](std::string message) {
    result.kind = parse_outcome::kError;
    result.message = std::move(message);
    return result;
  };
  while (k < args.size()) {
    const std::string& arg = args[k];
    // Parsing ends here without moving k, so this argument heads the remaining ones; a "--" is
    // stepped over first and dropped.
    if (arg == "-" || arg.empty() || arg[0] != '-') break;
    if (arg == "--") {
      ++k;
      break;
    }
    // arg has at least two characters here, and more after a double dash, so arg[1] and name[0]
    // exist. "---x" leaves "-x" and "-=5" leaves "=5", both refused.
    std::string name = arg.substr(arg[1] == '-' ? 2 : 1);
    if (name[0] == '-' || name[0] == '=') return error("bad flag syntax: " + arg);
    ++k;
    std::string value;
    bool has_value = false;
    // The first '=' splits: "-matrix=a=b" gives the value "a=b". "-matrix=" gives an empty value
    // but sets has_value, so the next argument is not consumed.
    if (std::size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    int int_slot = -1, string_slot = -1;
    for (int s = 0; s < 3; ++s) {
      if (name == kIntNames[s]) int_slot = s;
    }
    for (int s = 0; s < 2; ++s) {
      if (name == kStringNames[s]) string_slot = s;
    }
    if (int_slot < 0 && string_slot < 0) {
      // Reached after the lookup fails, and whatever follows an '=' is ignored: "-h=1" still asks
      // for help.
      if (name == "h" || name == "help") {
        result.kind = parse_outcome::kHelp;
        return result;
      }
      return error("flag provided but not defined: -" + name);
    }
    if (!has_value) {
      if (k == args.size()) return error("flag needs an argument: -" + name);
      // The next argument is taken whatever it looks like: "-matrix -h" sets matrix to "-h".
      value = args[k++];
    }
    if (string_slot >= 0) {
      // A repeated option overwrites the earlier value, so the last one counts.
      result.values.strings[string_slot] = value;
      continue;
    }
    int64_t number = 0;
    const NumError e = reference::int_prefixed(value, &number);
    if (e != NumError::kNone) {
      return error("invalid value " + quote(value) + " for flag -" + name + ": " +
                   (e == NumError::kRange ? "value out of range" : "parse error"));
    }
    result.values.ints[int_slot] = number;
  }
  result.remaining.assign(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
  return result;
}

std::vector<std::string> split_arguments(std::string_view text) {
  std::vector<std::string> args;
  if (text.empty()) return args;
  // Each NUL ends one argument and the rest forms the last, so "a" followed by a NUL gives "a" and
  // an empty argument.
  for (;;) {
    std::size_t end = text.find('\0');
    args.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return args;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = split_arguments(text);

  run_options run;
  flag_set flags;
  flags.program_name = "random_move";
  add_run_options(&flags, &run);

  const parse_outcome got = parse_flags(flags, args);
  const option_values values{{run.numOfPoint, run.numOfMove, run.shift_size},
                             {run.matrix, run.coordinate}};
  const second_outcome expected = second_parse(args);
  if (got.kind != expected.kind) reference::fail("outcome differs", text);
  if (got.kind == parse_outcome::kError && got.message != expected.message) {
    reference::fail(
        ("message \"" + got.message + "\", expected \"" + expected.message + "\"").c_str(), text);
  }
  if (got.kind == parse_outcome::kOk) {
    if (got.remaining != expected.remaining) reference::fail("remaining arguments differ", text);
    if (!(values == expected.values)) reference::fail("option values differ", text);
    // Decimal text from std::to_string has no leading zero that could be read as a base prefix.
    for (int64_t v : values.ints) {
      int64_t again = 0;
      if (parse_int64_prefixed(std::to_string(v), &again) != NumError::kNone || again != v) {
        reference::fail("a parsed integer does not read back from its decimal text", text);
      }
    }
  }
  return 0;
}
