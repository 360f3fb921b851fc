// The process-wide grid width.
#include "grid/grid.h"

int64_t colum = 0;
