// Writing a picture as a PNG file through libpng.
#ifndef RANDOM_MOVE_PLOT_PNG_WRITER_H_
#define RANDOM_MOVE_PLOT_PNG_WRITER_H_

#include <string_view>

#include "platform/status.h"
#include "plot/image.h"

// Creates or truncates `path`. Errors are "open PATH: reason",
// "write PATH: reason", or libpng's own reason after "write PATH: ".
Status write_png(const image& picture, std::string_view path);

#endif  // RANDOM_MOVE_PLOT_PNG_WRITER_H_
