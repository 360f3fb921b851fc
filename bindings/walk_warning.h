// The warning a binding gives, once a call, of a walk that its landscape's
// shift tables freeze or bend (movement/walk_diagnosis.h): the words of the
// programs' note, without its "note: ", so that both bindings say what the
// programs say.
#ifndef RANDOM_MOVE_BINDINGS_WALK_WARNING_H_
#define RANDOM_MOVE_BINDINGS_WALK_WARNING_H_

#include <cstdint>
#include <string>

#include "grid/fitness_values.h"

// The warning for `points` points of `moves` moves on rows x columns
// fitness values (frame included, row by row) with `shift_size` slots,
// naming cells by the lines and fields of "fitness"; "" when there is
// nothing to say, or no walk. Its lines are joined by line feeds, with none
// at the end. Runs on the process's threads; reads `fitness` only.
std::string walk_warning(const double* fitness, int64_t rows, int64_t columns, int64_t points,
                         int64_t moves, int64_t shift_size);
// The same of values of any element type (grid/fitness_values.h).
std::string walk_warning(fitness_view fitness, int64_t rows, int64_t columns, int64_t points,
                         int64_t moves, int64_t shift_size);

#endif  // RANDOM_MOVE_BINDINGS_WALK_WARNING_H_
