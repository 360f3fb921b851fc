// The visit files' readers (visits/visits_reader.h).
#include "visits/visits_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "base/lines.h"
#include "base/path_error.h"
#include "base/quote.h"
#include "platform/read_file.h"

namespace {

// The length is given because the last byte is a NUL, at which a plain literal would end. Only the
// first six bytes are compared here; npy_layout looks at the version byte itself.
constexpr std::string_view kMagic("\x93NUMPY\x01\x00", 8);

}  // namespace

bool is_npy_path(std::string_view path) {
  // Case-blind, as a file manager shows it: v.NPY is NumPy's as much as v.npy.
  if (path.size() < 4) return false;
  std::string_view ending = path.substr(path.size() - 4);
  const char npy[] = ".npy";
  for (std::size_t k = 0; k < 4; ++k) {
    // The cast matters: tolower is undefined for a negative char other than EOF, which a non-ASCII
    // byte in a path can be.
    if (std::tolower(static_cast<unsigned char>(ending[k])) != npy[k]) return false;
  }
  return true;
}

namespace {

// Where the rows x columns values of a .npy lie: its header read and
// checked against the one element type `descr` (e.g. "<u8").
Status npy_layout(std::string_view bytes, std::string_view path, std::string_view descr,
                  const std::string& refused_text, int64_t* rows, int64_t* columns,
                  std::string_view* data) {
  const Status refused = Status::error(std::string(path) + ": " + refused_text);
  // Ten bytes cover the magic (6), the version (2) and the shorter length field (2), so the reads
  // at 8 and 9 below stay inside.
  if (bytes.size() < 10 || bytes.substr(0, 6) != kMagic.substr(0, 6)) {
    return Status::error(std::string(path) + ": not a .npy file");
  }
  std::size_t header_bytes = 0, start = 0;
  if (bytes[6] == 1) {
    // Low byte first: 0x76 0x00 is a header of 118 bytes, and the data then begins at 10 + 118 =
    // 128. The unsigned casts keep bytes above 0x7f from turning negative.
    header_bytes = static_cast<unsigned char>(bytes[8]) |
                   static_cast<std::size_t>(static_cast<unsigned char>(bytes[9])) << 8;
    start = 10;
  } else if (bytes[6] == 2 || bytes[6] == 3) {
    if (bytes.size() < 12) return refused;
    // These versions store the length in four bytes, 8 to 11, lowest first, so the loop starts
    // from the highest.
    for (int k = 3; k >= 0; --k)
      header_bytes = header_bytes << 8 | static_cast<unsigned char>(bytes[8 + k]);
    start = 12;
  } else {
    return Status::error(std::string(path) + ": a .npy version this program does not read");
  }
  // Written as a subtraction, which cannot wrap since `start` bytes are known to exist; everything
  // cut from `bytes` below relies on this check.
  if (bytes.size() - start < header_bytes) return refused;
  const std::string_view dict = bytes.substr(start, header_bytes);
  // The raw text of a key's value, as a view into the header, or empty when the key or its end is
  // not found. From {'descr': '<u8', 'fortran_order': False, 'shape': (2, 3), } it gives '<u8'
  // with its quotes, False, and (2, 3) with its parentheses.
  auto value_of = [&](std::string_view key) -> std::string_view {
    const std::size_t at = dict.find(key);
    if (at == std::string_view::npos) return {};
    std::size_t from = dict.find(':', at);
    if (from == std::string_view::npos) return {};
    ++from;
    while (from < dict.size() && dict[from] == ' ') ++from;
    const char close = dict[from] == '(' ? ')' : dict[from] == '\'' ? '\'' : ',';
    const std::size_t to = dict.find(close, from + 1);
    if (to == std::string_view::npos) return {};
    return dict.substr(from, to - from + (close == ',' ? 0 : 1));
  };
  // The quotes stay on, so '<u8' is two characters longer than the `descr` it is compared with. A
  // big-endian '>u8' fails on its second character.
  const std::string_view found_descr = value_of("'descr'");
  const std::string_view order = value_of("'fortran_order'");
  const std::string_view shape = value_of("'shape'");
  // One byte order or none ('|') for the type's letters and size.
  const bool type_matches = found_descr.size() == descr.size() + 2 && found_descr[0] == '\'' &&
                            (found_descr[1] == descr[0] || found_descr[1] == '|') &&
                            found_descr.substr(2, descr.size() - 1) == descr.substr(1);
  if (!type_matches || order.substr(0, 5) != "False" || shape.size() < 2) return refused;
  // "(R, C)" with optional spaces.
  int64_t dims[2] = {0, 0};
  int found = 0;
  // Steps inside the parentheses; the size check above makes sure there are two characters to
  // strip.
  const char* at = shape.data() + 1;
  const char* end = shape.data() + shape.size() - 1;
  while (at < end) {
    while (at < end && (*at == ' ' || *at == ',')) ++at;
    if (at == end) break;
    // A third dimension, as in (2, 3, 4), must stop here, before from_chars would write past the
    // end of dims.
    if (found == 2) return refused;
    // dims is signed, so -1 parses without error and is refused by the sign test.
    auto [next, error] = std::from_chars(at, end, dims[found]);
    if (error != std::errc() || dims[found] < 0) return refused;
    ++found;
    at = next;
  }
  // Too few dimensions: a 1-D array's shape, (6,), ends with one found.
  if (found != 2) return refused;
  int64_t cells = 0;
  // The order keeps the arithmetic exact: the product is checked first, then cells against the
  // data's whole 8-byte values, so that cells * 8 cannot overflow. A 2 x 1 header over 8 bytes
  // fails as 2 > 1; one cell over 12 bytes passes that and fails as 8 != 12.
  if (__builtin_mul_overflow(dims[0], dims[1], &cells) ||
      static_cast<uint64_t>(cells) > (bytes.size() - start - header_bytes) / 8 ||
      static_cast<uint64_t>(cells) * 8 != bytes.size() - start - header_bytes) {
    return Status::error(std::string(path) + ": the data does not hold the " +
                         std::to_string(dims[0]) + " x " + std::to_string(dims[1]) +
                         " values its header announces");
  }
  *rows = dims[0];
  *columns = dims[1];
  *data = bytes.substr(start + header_bytes);
  return Status::ok();
}

// T must be the 8-byte type that `descr` names, since the bytes are copied as they lie. A refusal
// by npy_layout leaves the outputs untouched.
template <class T>
Status parse_npy(std::string_view bytes, std::string_view path, std::string_view descr,
                 const std::string& refused_text, int64_t* rows, int64_t* columns,
                 std::vector<T>* values) {
  std::string_view data;
  Status status = npy_layout(bytes, path, descr, refused_text, rows, columns, &data);
  if (!status.is_ok()) return status;
  values->resize(data.size() / 8);
  // An array of no cells has no data, and memcpy may not be given the null
  // pointer an empty vector holds.
  if (!data.empty()) std::memcpy(values->data(), data.data(), data.size());
  return Status::ok();
}

// Whether the .npy holds float64 values: its header names them.
bool npy_holds_float64(std::string_view bytes) {
  // Only picks the parser: npy_layout still checks the type itself afterwards. The search stops at
  // 256 bytes so that its cost does not grow with the data.
  const std::size_t end = std::min<std::size_t>(bytes.size(), 256);
  const std::string_view head = bytes.substr(0, end);
  return head.find("'<f8'") != std::string_view::npos ||
         head.find("'|f8'") != std::string_view::npos;
}

constexpr char kNotCounts[] = "not a 2-D little-endian uint64 array in C order";
constexpr char kNotValues[] = "not a 2-D little-endian uint64 or float64 array in C order";

// T selects the from_chars overload, and with it what a field may be: digits alone for uint64_t,
// decimals and a minus sign too for double. On an error `visits` keeps the fields read so far.
template <class T>
Status parse_text(std::string_view bytes, std::string_view path, int64_t* rows, int64_t* columns,
                  std::vector<T>* visits) {
  visits->clear();
  line_cursor lines(bytes);
  std::string_view line;
  // -1 means that no line has been seen. Input without lines therefore ends as 0 x 0, and the test
  // for width > 0 below also avoids a division by zero.
  int64_t width = -1;
  while (lines.next(&line)) {
    field_cursor fields(line);
    std::string_view field;
    int64_t n = 0;
    while (fields.next(&field)) {
      ++n;
      T value = 0;
      auto [next, error] = std::from_chars(field.data(), field.data() + field.size(), value);
      // The whole field must be used up: for counts, "1.5" parses as 1 and stops at the point,
      // which makes it invalid syntax. Only a number too large for T, such as 2^64 for uint64_t,
      // is reported as out of range.
      if (field.empty() || error != std::errc() || next != field.data() + field.size()) {
        const bool range = error == std::errc::result_out_of_range;
        return Status::error(std::string(path) + " line " + std::to_string(lines.number) +
                             " field " + std::to_string(n) + ": parsing " + quote(field) + ": " +
                             (range ? "value out of range" : "invalid syntax"));
      }
      visits->push_back(value);
    }
    // The first line sets the width for the rest, so the value count divides evenly into rows at
    // the end: 6 values of width 3 are 2 rows.
    if (width < 0) width = n;
    if (n != width) {
      return Status::error(std::string(path) + " line " + std::to_string(lines.number) + ": " +
                           std::to_string(n) + " fields, but line 1 has " + std::to_string(width) +
                           " fields");
    }
  }
  *columns = std::max<int64_t>(width, 0);
  *rows = width > 0 ? static_cast<int64_t>(visits->size()) / width : 0;
  return Status::ok();
}

}  // namespace

// The name alone decides the form: text in a file called v.npy is refused, not read as text.
Status parse_visits(std::string_view bytes, std::string_view path, int64_t* rows, int64_t* columns,
                    std::vector<uint64_t>* visits) {
  return is_npy_path(path) ? parse_npy(bytes, path, "<u8", kNotCounts, rows, columns, visits)
                           : parse_text(bytes, path, rows, columns, visits);
}

Status parse_values(std::string_view bytes, std::string_view path, int64_t* rows, int64_t* columns,
                    std::vector<double>* values) {
  // The element type has to match here, so a uint64 .npy is refused although whole numbers in text
  // are taken.
  return is_npy_path(path)
             ? parse_npy(bytes, path, "<f8", "not a 2-D little-endian float64 array in C order",
                         rows, columns, values)
             : parse_text(bytes, path, rows, columns, values);
}

Status parse_visit_file(std::string_view bytes, std::string_view path, visit_file* file) {
  // Emptied first, so that a visit_file used again does not keep the other kind's numbers from an
  // earlier read.
  file->counts.clear();
  file->values.clear();
  file->float64 = false;
  if (is_npy_path(path)) {
    if (npy_holds_float64(bytes)) {
      file->float64 = true;
      return parse_npy(bytes, path, "<f8", kNotValues, &file->rows, &file->columns, &file->values);
    }
    return parse_npy(bytes, path, "<u8", kNotValues, &file->rows, &file->columns, &file->counts);
  }
  // Counts where every field is one; decimals otherwise.
  if (parse_text(bytes, path, &file->rows, &file->columns, &file->counts).is_ok()) {
    return Status::ok();
  }
  // The failed pass may have stored counts up to the offending field: "3 1.5" leaves the 3 behind.
  // Its error is dropped and the text read again from the start as doubles, so a count of 2^64
  // ends up as a float64 value.
  file->counts.clear();
  file->float64 = true;
  return parse_text(bytes, path, &file->rows, &file->columns, &file->values);
}

namespace {

Status read_whole(const std::string& path, file_bytes* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path_failure("open", path, errno);
  // The status is held until the descriptor is closed, on failure as on success.
  Status status = read_file(fd, path, bytes);
  ::close(fd);
  return status;
}

}  // namespace

Status read_visits(const std::string& path, int64_t* rows, int64_t* columns,
                   std::vector<uint64_t>* visits) {
  file_bytes bytes;
  Status status = read_whole(path, &bytes);
  if (!status.is_ok()) return status;
  // The view points into `bytes`, which lives until this function returns; the parsers copy the
  // numbers into the caller's vector, so nothing refers to the buffer afterwards.
  return parse_visits(bytes.view(), path, rows, columns, visits);
}

Status read_values(const std::string& path, int64_t* rows, int64_t* columns,
                   std::vector<double>* values) {
  file_bytes bytes;
  Status status = read_whole(path, &bytes);
  if (!status.is_ok()) return status;
  return parse_values(bytes.view(), path, rows, columns, values);
}

Status read_visit_file(const std::string& path, visit_file* file) {
  file_bytes bytes;
  Status status = read_whole(path, &bytes);
  if (!status.is_ok()) return status;
  return parse_visit_file(bytes.view(), path, file);
}
