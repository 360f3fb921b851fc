// The option parser and its usage text. Options are few, so a definition is
// found by a linear search; the usage is sorted by name when it is written.
#include "base/flags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/option_value.h"
#include "base/quote.h"

namespace {

// argv[0] as seen by parse_flags_or_exit, for the usage heading of a later
// usage_error.
std::string& invoked_name() {
  // Built on first use and returned by reference, so parse_command_line can assign the name and
  // heading_name can read the same string later.
  static std::string name;
  return name;
}

// The stored name stays empty until parse_command_line records one, so usage_error called before
// that heads the usage with set.program_name.
std::string heading_name(const flag_set& set) {
  return invoked_name().empty() ? set.program_name : invoked_name();
}

// The result points into set.defs and dangles once another option is added. If two definitions
// share a name, the first registered is found and the second never gets a value.
const flag_def* find_flag(const flag_set& set, std::string_view name) {
  for (const flag_def& def : set.defs) {
    if (def.name == name) return &def;
  }
  return nullptr;
}

// The outcome carries no remaining arguments and no given names, but options already read before
// the failure have written their targets and keep those values.
parse_outcome failure(std::string message) {
  parse_outcome outcome;
  outcome.kind = parse_outcome::kError;
  outcome.message = std::move(message);
  return outcome;
}

// Sets the option's target; returns the refusal message, empty on success.
std::string set_value(const flag_def& def, std::string_view name, const std::string& value) {
  // The kind of an option is whichever target pointer is set. Integer is the case left over at the
  // end, so a definition with no target at all would reach parse_int_option with a null pointer to
  // write through.
  if (def.string_value != nullptr) {
    *def.string_value = value;
    return {};
  }
  if (def.uint_value != nullptr) return parse_uint_option(name, value, def.uint_value);
  if (def.bool_value != nullptr) {
    for (const char* yes : {"1", "t", "T", "true", "TRUE", "True"}) {
      // The comma expression stores the value first and then yields the empty string that means
      // success.
      if (value == yes) return *def.bool_value = true, std::string();
    }
    for (const char* no : {"0", "f", "F", "false", "FALSE", "False"}) {
      if (value == no) return *def.bool_value = false, std::string();
    }
    // Reached only when neither list matched, so the target still holds its earlier value.
    return "invalid boolean value " + quote(value) + " for -" + std::string(name) + ": parse error";
  }
  return parse_int_option(name, value, def.int_value);
}

std::string usage_with_name(const flag_set& set, const std::string& name) {
  // Pointers are sorted instead of definitions, which leaves the const set in registration order.
  // They are valid only while set.defs is unchanged, as it is within this call.
  std::vector<const flag_def*> sorted;
  sorted.reserve(set.defs.size());
  for (const flag_def& def : set.defs) sorted.push_back(&def);
  // Names compare byte by byte, so an upper-case name sorts before any lower-case one.
  std::sort(sorted.begin(), sorted.end(),
            [](const flag_def* a, const flag_def* b) { return a->name < b->name; });

  std::string text = "Usage of " + name + ":\n";
  for (const flag_def* def : sorted) {
    text.append("  -");
    text.append(def->name);
    // Tests the target pointers as set_value does, but here string is the case left over.
    text.append(def->int_value != nullptr    ? " int"
                : def->uint_value != nullptr ? " uint"
                : def->bool_value != nullptr ? ""
                                             : " string");
    text.append("\n    \t");
    text.append(def->usage);
    // A default of 0 or an empty string is left out; a default of 20 appends " (default 20)".
    if (def->int_value != nullptr && def->int_default != 0) {
      text.append(" (default " + std::to_string(def->int_default) + ")");
    } else if (def->string_value != nullptr && !def->string_default.empty()) {
      text.append(" (default " + quote(def->string_default) + ")");
    }
    text.push_back('\n');
  }
  return text;
}

// Because this never returns, callers need no return after it. std::exit destroys static objects
// but not the callers' local ones, so nothing may depend on their destructors.
[[noreturn]] void exit_with_usage(const std::string& usage, const std::string& message,
                                  int status) {
  std::string report;
  // Help passes an empty message, and skipping it keeps a blank line from heading the usage.
  if (!message.empty()) report = message + "\n";
  report.append(usage);
  // stderr is unbuffered: the report goes out in one write, before exit.
  std::fwrite(report.data(), 1, report.size(), stderr);
  std::exit(status);
}

}  // namespace

// The default is written at registration, so the target is usable even if the option is never
// given. The set keeps the raw pointer, so the target must outlive every parse with that set.
void add_int_flag(flag_set* set, int64_t* target, std::string name, int64_t default_value,
                  std::string usage) {
  *target = default_value;
  flag_def def;
  def.name = std::move(name);
  def.usage = std::move(usage);
  def.int_value = target;
  def.int_default = default_value;
  set->defs.push_back(std::move(def));
}

void add_uint_flag(flag_set* set, uint64_t* target, std::string name, std::string usage) {
  *target = 0;
  flag_def def;
  def.name = std::move(name);
  def.usage = std::move(usage);
  def.uint_value = target;
  set->defs.push_back(std::move(def));
}

void add_bool_flag(flag_set* set, bool* target, std::string name, std::string usage) {
  *target = false;
  flag_def def;
  def.name = std::move(name);
  def.usage = std::move(usage);
  def.bool_value = target;
  set->defs.push_back(std::move(def));
}

void add_string_flag(flag_set* set, std::string* target, std::string name,
                     std::string default_value, std::string usage) {
  *target = default_value;
  flag_def def;
  def.name = std::move(name);
  def.usage = std::move(usage);
  def.string_value = target;
  // Moved only now, after the target took its copy; moving earlier would leave the target with an
  // unspecified string.
  def.string_default = std::move(default_value);
  set->defs.push_back(std::move(def));
}

parse_outcome parse_flags(const flag_set& set, const std::vector<std::string>& args) {
  // Index of the first argument not yet consumed; whatever it points at when the loop ends starts
  // the remaining list.
  std::size_t next = 0;
  bool ended_by_dashdash = false;
  // Names go in only after their value was accepted, and an option given twice appears twice.
  std::vector<std::string> given;
  while (next < args.size()) {
    const std::string& arg = args[next];
    // The size test also stops at an empty argument, and it makes reading arg[1] below valid.
    if (arg.size() < 2 || arg[0] != '-') break;  // "-" and operands stay
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" is consumed
        ++next;
        ended_by_dashdash = true;
        break;
      }
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    // Refuses "---x", which leaves "-x", and "-=5", which leaves "=5".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return failure("bad flag syntax: " + arg);
    }
    ++next;

    bool has_value = false;
    std::string value;
    // Only the first '=' splits: "-out=a=b" gives name "out" and value "a=b". "-out=" has a value,
    // the empty one, so it does not take the next argument.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      has_value = true;
      // The value is copied out before the name is shortened, since the shortening drops that part
      // of the view.
      value = std::string(name.substr(equals + 1));
      name = name.substr(0, equals);
    }

    // A name is looked up before any next argument is taken as its value, so
    // that "-h value" is help and "-foo value" names -foo.
    const flag_def* def = find_flag(set, name);
    if (def == nullptr) {
      // Asked only when no definition matched, so a set may define its own "h" or "help".
      if (name == "h" || name == "help") {
        parse_outcome help;
        help.kind = parse_outcome::kHelp;
        return help;
      }
      return failure("flag provided but not defined: -" + std::string(name));
    }
    // A bare boolean gets the text "true" and then passes through set_value like a written value.
    if (!has_value && def->bool_value != nullptr) {
      has_value = true;
      value = "true";
    }
    if (!has_value) {
      // The index has already moved past the option, so reaching the end means the option was the
      // last argument.
      if (next == args.size()) return failure("flag needs an argument: -" + std::string(name));
      value = args[next++];  // taken whatever it begins with
    }
    // Assigning as it goes is what makes the later of two values win.
    if (std::string refusal = set_value(*def, name, value); !refusal.empty()) {
      return failure(std::move(refusal));
    }
    given.emplace_back(name);
  }

  parse_outcome outcome;
  // When all arguments were consumed, both iterators are equal and the list is empty.
  outcome.remaining.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  outcome.given = std::move(given);
  outcome.ended_by_dashdash = ended_by_dashdash;
  return outcome;
}

std::string usage_text(const flag_set& set) { return usage_with_name(set, set.program_name); }

parse_outcome parse_command_line(const flag_set& set, int argc, char** argv) {
  std::vector<std::string> args;
  // Recorded before parsing, because the help and error exits below already need it for their
  // heading.
  if (argc > 0 && argv[0] != nullptr) invoked_name() = argv[0];
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  parse_outcome outcome = parse_flags(set, args);
  switch (outcome.kind) {
    case parse_outcome::kOk: return outcome;
    // No break is needed, since exit_with_usage does not return.
    case parse_outcome::kHelp: exit_with_usage(usage_with_name(set, heading_name(set)), "", 0);
    case parse_outcome::kError: break;
  }
  exit_with_usage(usage_with_name(set, heading_name(set)), outcome.message, 2);
}

std::vector<std::string> parse_flags_or_exit(const flag_set& set, int argc, char** argv) {
  return std::move(parse_command_line(set, argc, argv).remaining);
}

bool was_given(const parse_outcome& outcome, std::string_view name) {
  return std::find(outcome.given.begin(), outcome.given.end(), name) != outcome.given.end();
}

std::string unread_arguments_note(const parse_outcome& outcome) {
  // A "--" with nothing after it gives no note either, because it is consumed and leaves nothing
  // unread.
  if (outcome.remaining.empty()) return {};
  std::string note = "note: ";
  if (outcome.ended_by_dashdash) {
    note.append("\"--\" ended the options");
  } else {
    const std::string& first = outcome.remaining.front();
    append_quoted(&note, first);
    note.append(first == "-" ? " ended the options"
                             : " is not an option, so the options ended there");
  }
  note.append("; not read:");
  for (const std::string& arg : outcome.remaining) {
    note.push_back(' ');
    // A word that would not read back as itself is shown quoted.
    const bool plain = !arg.empty() && std::all_of(arg.begin(), arg.end(), [](unsigned char c) {
      // Taking the byte as unsigned keeps bytes from 0x80 up out of the negative range; they fail
      // the upper bound and are quoted, as are spaces, control characters and DEL.
      return c > ' ' && c < 0x7f && c != '"' && c != '\\';
    });
    if (plain) {
      note.append(arg);
    } else {
      append_quoted(&note, arg);
    }
  }
  note.push_back('\n');
  return note;
}

// Its exit status 2 matches that of a parse error, so a value refused later looks the same to the
// calling shell.
void usage_error(const flag_set& set, const std::string& message) {
  exit_with_usage(usage_with_name(set, heading_name(set)), message, 2);
}
