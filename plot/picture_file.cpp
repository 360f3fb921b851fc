// Cairo writes through a callback to a descriptor of our own, so that an
// open or a write failure carries the system's reason, as every other file
// error of the project does.
#include "plot/picture_file.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/path_error.h"
#include "platform/write_all.h"

namespace {

// Turns a planned picture into bytes on an already open descriptor, and picks the format from a
// path's extension. write_picture puts the descriptor in an output record and passes it through
// render to cairo, which hands it back to write_out with each chunk. A failed write leaves its
// errno in that record, where write_picture looks before it considers cairo's status.
struct output {
  int fd = -1;
  int error = 0;  // errno of the first failed write
};

cairo_status_t write_out(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<output*>(closure);
  // After a failure later chunks are refused, so the first errno is kept and nothing is written
  // past the gap.
  if (out->error != 0) return CAIRO_STATUS_WRITE_ERROR;
  out->error = write_all(out->fd, std::string_view(reinterpret_cast<const char*>(data), length));
  return out->error == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Draws on `surface` and finishes it; the status of the whole.
cairo_status_t draw_on(cairo_surface_t* surface, const picture_layout& layout,
                       const picture_content& content) {
  cairo_t* cr = cairo_create(surface);
  draw_picture(cr, layout, content);
  // A cairo context keeps its first error, so one check after the drawing covers every call, but
  // it must come before the destroy.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  return status;
}

cairo_status_t render(const picture_layout& layout, const picture_content& content,
                      picture_format format, output* out) {
  cairo_surface_t* surface = nullptr;
  switch (format) {
    case picture_format::kPng:
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
      break;
    case picture_format::kSvg:
      surface = cairo_svg_surface_create_for_stream(write_out, out, layout.width, layout.height);
      break;
    case picture_format::kPdf:
      surface = cairo_pdf_surface_create_for_stream(write_out, out, layout.width, layout.height);
      break;
  }
  cairo_status_t status = cairo_surface_status(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = draw_on(surface, layout, content);
  if (status == CAIRO_STATUS_SUCCESS && format == picture_format::kPng) {
    status = cairo_surface_write_to_png_stream(surface, write_out, out);
  }
  // SVG and PDF output may still be written here, so the status is read again afterwards, and
  // `out` must live until this returns.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status;
}

}  // namespace

bool format_of(std::string_view path, picture_format* format) {
  const std::size_t dot = path.rfind('.');
  // A dot in a directory name is no extension: "runs.png/map" has a slash after its last dot and
  // is refused.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return false;
  std::string extension(path.substr(dot + 1));
  // std::tolower is undefined for negative values, hence the unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (extension == "png") {
    *format = picture_format::kPng;
  } else if (extension == "svg") {
    *format = picture_format::kSvg;
  } else if (extension == "pdf") {
    *format = picture_format::kPdf;
  } else {
    return false;
  }
  return true;
}

Status write_picture(const picture_layout& layout, const picture_content& content,
                     picture_format format, std::string_view path, output_file* file) {
  output out;
  out.fd = file->fd();
  const cairo_status_t status = render(layout, content, format, &out);
  if (out.error != 0) return path_failure("write", path, out.error);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::string text = "write " + std::string(path) + ": " + cairo_status_to_string(status);
    if (status == CAIRO_STATUS_NO_MEMORY) return Status::out_of_memory(std::move(text));
    return Status::io_error(std::move(text), 0);
  }
  // Reached only once the whole picture is written; a failure above returns without closing the
  // file here.
  return file->close();
}
