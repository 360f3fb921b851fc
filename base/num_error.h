// The outcome of parsing a number: the reasons a text is refused.
#ifndef RANDOM_MOVE_BASE_NUM_ERROR_H_
#define RANDOM_MOVE_BASE_NUM_ERROR_H_

enum class NumError { kNone, kSyntax, kRange };

#endif  // RANDOM_MOVE_BASE_NUM_ERROR_H_
