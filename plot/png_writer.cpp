// libpng's simplified interface reports its failures as a message instead
// of jumping out of the caller, which keeps C++ objects safe around it. The
// file is opened here so that open and write failures carry the system's
// reason.
#include "plot/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fatal.h"

Status write_png(const image& picture, std::string_view path) {
  const std::string name(path);
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr) return Status::error(path_error("open", path, errno));

  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = png_uint_32(picture.width);
  header.height = png_uint_32(picture.height);
  header.format = PNG_FORMAT_RGB;
  const int written =
      png_image_write_to_stdio(&header, file, 0, picture.pixels.data(), picture.width * 3, nullptr);
  const std::string message = header.message;
  png_image_free(&header);
  const bool flushed = std::fflush(file) == 0;
  const int flush_errno = errno;
  const bool closed = std::fclose(file) == 0;
  const int close_errno = errno;
  if (!written) return Status::error("write " + name + ": " + message);
  if (!flushed) return Status::error(path_error("write", path, flush_errno));
  if (!closed) return Status::error(path_error("write", path, close_errno));
  return Status::ok();
}
