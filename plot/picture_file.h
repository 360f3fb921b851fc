// Writing the picture to a file, its format chosen by the file's extension:
// a PNG for screens, an SVG or a PDF, vector drawings that print sharp at
// any size, for papers.
#ifndef RANDOM_MOVE_PLOT_PICTURE_FILE_H_
#define RANDOM_MOVE_PLOT_PICTURE_FILE_H_

#include <string_view>

#include "base/status.h"
#include "platform/output_file.h"
#include "plot/picture.h"

enum class picture_format { kPng, kSvg, kPdf };

// From the extension .png, .svg or .pdf, in any case; false for any other.
bool format_of(std::string_view path, picture_format* format);

// Draws the picture into `out`, opened for `path`, and closes it; the caller
// publishes it. Errors are "write PATH: reason", or cairo's own reason after
// "write PATH: ".
Status write_picture(const picture_layout& layout, const picture_content& content,
                     picture_format format, std::string_view path, output_file* out);

#endif  // RANDOM_MOVE_PLOT_PICTURE_FILE_H_
