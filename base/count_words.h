// A count with its noun in the number the count takes: "1 start position",
// "2 start positions", "0 trajectory files".
#ifndef RANDOM_MOVE_BASE_COUNT_WORDS_H_
#define RANDOM_MOVE_BASE_COUNT_WORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

// `noun` is the singular, made plural by an s.
inline std::string count_of(int64_t count, std::string_view noun) {
  std::string text = std::to_string(count);
  text += ' ';
  text += noun;
  if (count != 1) text += 's';
  return text;
}

#endif  // RANDOM_MOVE_BASE_COUNT_WORDS_H_
