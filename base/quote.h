// Quoting of user-supplied text for messages: the value in double quotes,
// every character that does not print escaped, invalid UTF-8 bytes as \xHH,
// so that whatever a file holds, the message shows it unambiguously.
#ifndef RANDOM_MOVE_BASE_QUOTE_H_
#define RANDOM_MOVE_BASE_QUOTE_H_

#include <string>
#include <string_view>

std::string quote(std::string_view text);
void append_quoted(std::string* out, std::string_view text);

#endif  // RANDOM_MOVE_BASE_QUOTE_H_
