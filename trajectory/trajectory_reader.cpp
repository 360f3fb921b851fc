// The reading thread fills chunks and hands them to the chunk queue, whose
// workers parse them (trajectory/position_parser.h), and takes the parsed
// chunks back in the order read: the positions, and the first failure, come
// out in file and line order however the parsing runs.
#include "trajectory/trajectory_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/path_error.h"
#include "base/quote.h"
#include "grid/grid.h"
#include "platform/parallel.h"
#include "trajectory/chunk_queue.h"

namespace {

// Lines quoted in messages are cut to this many bytes.
constexpr std::size_t kQuotedBytes = 60;

// "PATH line N", where a message points.
std::string file_line(std::string_view path, long long line) {
  std::string text(path);
  text += " line ";
  text += std::to_string(line);
  return text;
}

std::string quoted_line(std::string_view text) {
  if (text.size() <= kQuotedBytes) return quote(text);
  return quote(text.substr(0, kQuotedBytes)) + "...";
}

Status not_a_position(std::string_view path, long long line, std::string_view text) {
  return Status::error(file_line(path, line) + ": " + quoted_line(text) +
                       " is not a position \"x,y\" of two decimal integers");
}

std::string outside_grid(std::string_view path, long long line, std::string_view text,
                         grid_shape shape) {
  return file_line(path, line) + ": position " + quoted_line(text) + " lies " +
         outside_grid_text(shape.rows, shape.columns);
}

}  // namespace

unsigned trajectory_reader::default_workers() {
  // The processors this process may run on, which a container or a job
  // scheduler may have narrowed down.
  const auto processors = unsigned(usable_cpus());
  // The calling thread mostly waits for parsed chunks, so every processor
  // gets a worker; beyond eight, reading the file is the limit.
  return processors <= 1 ? 0 : std::min(processors, 8u);
}

trajectory_reader::trajectory_reader(grid_shape shape, unsigned worker_threads,
                                     std::size_t chunk_bytes)
    : shape_(shape),
      chunk_bytes_(std::max(chunk_bytes, 2 * kLongestLine)),
      queue_(std::make_unique<chunk_queue>(
          worker_threads, chunk_bytes_,
          [shape](trajectory_chunk* piece) { parse_chunk(piece, shape); })) {}

trajectory_reader::~trajectory_reader() = default;

Status trajectory_reader::finish(const trajectory_chunk& piece, long long* lines,
                                 const trajectory_sink& sink) const {
  const std::string& name = piece.name;
  if (piece.first) {
    *lines = 0;
    if (sink.on_file) sink.on_file(piece.file);
  }
  const long long good = static_cast<long long>(piece.found.lines);
  switch (piece.found.fault) {
    case parsed_positions::fault_kind::kNotPosition:
      return not_a_position(name, *lines + good + 1, piece.found.faulty);
    case parsed_positions::fault_kind::kOutside:
      return Status::error(outside_grid(name, *lines + good + 1, piece.found.faulty, shape_));
    case parsed_positions::fault_kind::kNone: break;
  }
  if (sink.in_order && good > 0) {
    sink.in_order(std::span<const int64_t>(piece.cells.data(), piece.found.lines));
  }
  *lines += good;
  switch (piece.end) {
    case trajectory_chunk::end_kind::kOpen: return path_failure("open", name, piece.error_number);
    case trajectory_chunk::end_kind::kRead:
      return path_failure("read", name + " at line " + std::to_string(*lines + 1),
                          piece.error_number);
    case trajectory_chunk::end_kind::kLongLine:
      return not_a_position(name, *lines + 1, piece.long_line);
    case trajectory_chunk::end_kind::kNone: break;
  }
  return Status::ok();
}

Status trajectory_reader::run(std::size_t inputs, const opener& open_one,
                              const trajectory_sink& sink) {
  Status result = Status::ok();
  long long lines = 0;  // of the file being handed to the sink
  // Hands the oldest chunk in flight on; false at its failure.
  const auto finish_oldest = [&] {
    std::unique_ptr<trajectory_chunk> piece = queue_->take_oldest();
    result = finish(*piece, &lines, sink);
    queue_->give_back(std::move(piece));
    return result.is_ok();
  };

  bool failed = false;
  std::string carry;  // the partial line at the end of the last chunk read
  for (std::size_t k = 0; k < inputs && !failed; ++k) {
    std::string name;
    int open_errno = 0;
    const byte_source next_bytes = open_one(k, &name, &open_errno);
    carry.clear();
    for (bool first = true, file_done = false; !file_done; first = false) {
      std::unique_ptr<trajectory_chunk> piece;
      while (!failed && !(piece = queue_->take_free())) failed = !finish_oldest();
      if (failed) break;
      piece->start(k, name, first, &sink.any_order);
      if (open_errno != 0) {
        piece->end = trajectory_chunk::end_kind::kOpen;
        piece->error_number = open_errno;
        file_done = true;
      } else {
        file_done = fill_chunk(piece.get(), next_bytes, chunk_bytes_, kLongestLine, &carry);
      }
      queue_->submit(std::move(piece));
    }
  }
  // What is still in flight is handed on up to a failure, and only waited
  // for beyond it.
  while (queue_->in_flight()) {
    if (failed) {
      queue_->give_back(queue_->take_oldest());
    } else {
      failed = !finish_oldest();
    }
  }
  return result;
}

Status trajectory_reader::read_files(std::span<const std::string> paths,
                                     const trajectory_sink& sink) {
  int fd = -1;
  const auto close_open = [&fd] {
    if (fd >= 0) ::close(fd);
    fd = -1;
  };
  Status status = run(
      paths.size(),
      [&](std::size_t k, std::string* name, int* open_errno) -> byte_source {
        close_open();
        *name = paths[k];
        fd = ::open(name->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) *open_errno = errno;
        const int file = fd;
        return [file](char* into, std::size_t room) -> long {
          for (;;) {
            const ssize_t got = ::read(file, into, room);
            if (got >= 0 || errno != EINTR) return long(got);
          }
        };
      },
      sink);
  close_open();
  return status;
}

Status trajectory_reader::parse(std::string_view text, std::string_view path,
                                const cell_batch& on_cells, std::size_t piece_bytes) {
  return run(
      1,
      [&](std::size_t, std::string* name, int*) -> byte_source {
        *name = path;
        return [&text, piece_bytes](char* into, std::size_t room) -> long {
          const std::size_t size = std::min({room, piece_bytes, text.size()});
          std::memcpy(into, text.data(), size);
          text.remove_prefix(size);
          return long(size);
        };
      },
      trajectory_sink{{}, on_cells, {}});
}
