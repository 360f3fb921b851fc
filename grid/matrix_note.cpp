// The refused field is read back from the error text, whose form the
// matrix reader fixes: "PATH line N field M: parsing "FIELD": reason", the
// field quoted, so a tab stands in it as \t and a quote or a backslash
// after a backslash.
#include "grid/matrix_note.h"

namespace {

constexpr std::string_view kParsing = ": parsing \"";

}  // namespace

std::string separator_note(std::string_view error_message, std::string_view path) {
  if (error_message.substr(0, path.size()) != path) return {};
  const std::size_t open = error_message.find(kParsing, path.size());
  if (open == std::string_view::npos) return {};
  bool tab = false, comma = false, semicolon = false, closed = false;
  std::size_t length = 0;
  for (std::size_t i = open + kParsing.size(); i < error_message.size(); ++i, ++length) {
    const char c = error_message[i];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && i + 1 < error_message.size()) {
      tab = tab || error_message[i + 1] == 't';
      ++i;
      continue;
    }
    comma = comma || c == ',';
    semicolon = semicolon || c == ';';
  }
  if (!closed) return {};
  const std::string rule = "note: the values of a matrix line are separated by single spaces";
  if (tab) return rule + "; this field holds tabs\n";
  if (comma) return rule + "; this field holds commas\n";
  if (semicolon) return rule + "; this field holds semicolons\n";
  if (length == 0) {
    return rule +
           "; two spaces in a row, or one at the start or end of a line, make an empty "
           "field\n";
  }
  return {};
}
