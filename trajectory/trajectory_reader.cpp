// Trajectory lines are parsed in one pass over each chunk, with no copy per
// line. A chunk is cut after its last line feed, so every line in it ends in
// one and the digit loops need no bounds checks; the partial line after the
// cut starts the next chunk. The line feeds of 64 bytes are found at once, so
// the parse of one line never waits for the end of the one before. Digits
// are checked and converted eight bytes at a time.
//
// The calling thread reads chunks and hands them to the workers, and takes
// the parsed chunks back in the order they were read: the positions, and the
// first failure, come out in file and line order however the parsing runs.
#include "trajectory/trajectory_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "base/path_error.h"
#include "base/quote.h"
#include "grid/grid.h"
#include "platform/parallel.h"

namespace {

// Words of 8 and blocks of 64 bytes are loaded at a time, some starting a
// little before a line or running past the text.
constexpr std::size_t kFront = 8;
constexpr std::size_t kPadding = 64 + 8;

// Lines quoted in messages are cut to this many bytes.
constexpr std::size_t kQuotedBytes = 60;

// Beyond 18 digits a coordinate lies off every grid; it is held as this.
constexpr uint64_t kFar = 1'000'000'000'000'000'000ull;

uint64_t long_digits_value(const char* digits, std::size_t count) {
  while (count > 0 && *digits == '0') {
    ++digits;
    --count;
  }
  if (count > 18) return kFar;
  uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + uint64_t(digits[i] - '0');
  return value;
}

// Eight bytes from `p`, the first in the lowest byte.
inline uint64_t load_eight(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The value of the up to 7 digits in the low `count` bytes of `word`,
// several digits per multiplication.
inline uint64_t short_digits_value(uint64_t word, unsigned count) {
  // Lower bytes become leading zeros of an eight-digit number.
  uint64_t digits = (word - 0x3030303030303030u) << (64 - 8 * count);
  digits = (digits * 10 + (digits >> 8)) & 0x00ff00ff00ff00ffu;
  digits = (digits * (1 + (100ull << 16)) >> 16) & 0x0000ffff0000ffffu;
  return digits * (1 + (10000ull << 32)) >> 32;
}

// Bit i is set where byte i of the 64 from `p` is a line feed.
inline uint64_t line_feeds(const char* p) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fu;
  uint64_t feeds = 0;
  for (int i = 0; i < 8; ++i) {
    const uint64_t word = load_eight(p + 8 * i) ^ 0x0a0a0a0a0a0a0a0au;
    // The high bit of a byte is set exactly where the byte is 0; no carry
    // crosses from one byte to the next.
    const uint64_t zeros = ~(((word & kLow7) + kLow7) | word | kLow7);
    // Gathers the eight high bits into one byte, the first byte lowest.
    feeds |= ((zeros >> 7) * 0x0102040810204080u >> 56) << (8 * i);
  }
  return feeds;
}

// The line from `line` to `feed` when it is the common "x,y" of one to four
// digits each, as on any grid of up to 10^4 by 10^4 cells: checked and
// converted with two multiplications for both numbers. Anything else, a
// sign, a carriage return or more digits included, is left to the full
// parse. Needs eight readable bytes from `line` and four before `feed`.
inline bool short_position(const char* line, const char* feed, int64_t* x, int64_t* y) {
  const uint64_t head = load_eight(line) ^ 0x3030303030303030u;
  // Exactly where a byte is no digit its high bit is set; no carry crosses
  // bytes, since (b & 0x7f) + 0x76 stays below 0x100.
  const uint64_t others =
      (((head & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | head) & 0x8080808080808080u;
  const auto x_digits = unsigned(std::countr_zero(others | (uint64_t{1} << 63)) / 8);
  const std::size_t y_digits = std::size_t(feed - line) - x_digits - 1;
  if (x_digits - 1 >= 4 || line[x_digits] != ',' || y_digits - 1 >= 4) return false;
  uint32_t tail;  // the four bytes before the line feed, y's digits last
  std::memcpy(&tail, feed - 4, sizeof tail);
  if constexpr (std::endian::native == std::endian::big) tail = __builtin_bswap32(tail);
  tail ^= 0x30303030u;
  const unsigned drop = 32 - 8 * unsigned(y_digits);
  if (((((tail & 0x7f7f7f7fu) + 0x76767676u) | tail) & 0x80808080u) >> drop != 0) return false;
  // x in bytes 0 to 3 and y in bytes 4 to 7, each as four digits with
  // leading zeros, the first digit lowest.
  uint64_t digits = (head << (64 - 8 * x_digits)) >> 32 | uint64_t(tail >> drop << drop) << 32;
  digits = (digits * 10 + (digits >> 8)) & 0x00ff00ff00ff00ffu;
  digits = (digits * (1 + (100ull << 16)) >> 16) & 0x0000ffff0000ffffu;
  *x = int64_t(digits & 0xffff);
  *y = int64_t(digits >> 32);
  return true;
}

// An optional sign and decimal digits at `p`; returns the end of the digits,
// or nullptr when there are none. The caller guarantees a non-digit follows
// and eight readable bytes after `p`.
inline const char* parse_coordinate(const char* p, int64_t* value) {
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  // A byte's high bit is set in `others` when it is no digit: below '0' the
  // subtraction borrows, above '9' the addition carries into it. Bytes after
  // the first non-digit may be wrong, but only the first one counts.
  const uint64_t word = load_eight(p);
  const uint64_t others =
      ((word + 0x4646464646464646u) | (word - 0x3030303030303030u)) & 0x8080808080808080u;
  uint64_t magnitude = 0;
  std::size_t count = 0;
  if (others != 0) {
    count = std::size_t(std::countr_zero(others) / 8);
    if (count == 0) return nullptr;
    magnitude = short_digits_value(word, unsigned(count));
  } else {
    for (unsigned digit; (digit = unsigned(static_cast<unsigned char>(p[count])) - '0') < 10;) {
      magnitude = magnitude * 10 + digit;
      ++count;
    }
    if (count > 18) magnitude = long_digits_value(p, count);
  }
  *value = negative ? -int64_t(magnitude) : int64_t(magnitude);
  return p + count;
}

std::string place(std::string_view path, long long line) {
  std::string text(path);
  text += " line ";
  text += std::to_string(line);
  return text;
}

// The line from `line` to its line feed, without its line end.
std::string_view line_text(const char* line, const char* feed) {
  std::string_view text(line, std::size_t(feed - line));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

std::string quoted_line(std::string_view text) {
  if (text.size() <= kQuotedBytes) return quote(text);
  return quote(text.substr(0, kQuotedBytes)) + "...";
}

Status not_a_position(std::string_view path, long long line, std::string_view text) {
  return Status::error(place(path, line) + ": " + quoted_line(text) +
                       " is not a position \"x,y\" of two decimal integers");
}

std::string outside_grid(std::string_view path, long long line, std::string_view text,
                         grid_shape shape) {
  return place(path, line) + ": position " + quoted_line(text) + " lies " +
         outside_grid_text(shape.rows, shape.columns);
}

}  // namespace

struct trajectory_reader::chunk {
  chunk(std::size_t bytes_size, std::size_t cells_size) : bytes(bytes_size), cells(cells_size) {}

  // The text starts kFront bytes in.
  char* text() { return bytes.data() + kFront; }

  std::vector<char> bytes;
  std::vector<int64_t> cells;

  // Set when the chunk is read.
  std::size_t file = 0;
  std::string name;
  bool first = false;      // the first chunk of its file
  std::size_t length = 0;  // whole lines to parse; they end in a line feed
  // How the file fails after these lines, if it does.
  enum class end_kind { kNone, kOpen, kRead, kLongLine } end = end_kind::kNone;
  int error_number = 0;
  std::string long_line;

  // Set when the chunk is parsed.
  std::size_t cell_count = 0;
  long long lines = 0;  // lines parsed without fault
  enum class fault_kind { kNone, kNotPosition, kOutside } fault = fault_kind::kNone;
  std::string_view faulty;  // that line, in `bytes`, without its line end
  const cell_batch* any_order = nullptr;
  std::atomic<bool> parsed{false};
};

struct trajectory_reader::workers {
  workers(unsigned count, const trajectory_reader* reader) {
    for (unsigned i = 0; i < count; ++i) {
      threads.emplace_back([this, reader] {
        for (;;) {
          chunk* piece = nullptr;
          {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;
            piece = queue.front();
            queue.pop_front();
          }
          reader->parse_chunk(piece);
          piece->parsed.store(true, std::memory_order_release);
          piece->parsed.notify_one();
        }
      });
    }
  }

  ~workers() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  void submit(chunk* piece) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(piece);
    }
    wake.notify_one();
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<chunk*> queue;
  bool stopping = false;
  std::vector<std::thread> threads;
};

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
      workers_(worker_threads > 0 ? std::make_unique<workers>(worker_threads, this) : nullptr) {}

trajectory_reader::~trajectory_reader() = default;

void trajectory_reader::parse_chunk(chunk* piece) const {
  const char* const base = piece->text();
  const std::size_t length = piece->length;
  int64_t* const first_cell = piece->cells.data();
  int64_t* out = first_cell;
  const auto rows = uint64_t(shape_.rows);
  const auto columns = uint64_t(shape_.columns);
  const char* line = base;
  piece->fault = chunk::fault_kind::kNone;
  for (std::size_t block = 0; block < length; block += 64) {
    uint64_t feeds = line_feeds(base + block);
    if (length - block < 64) feeds &= (uint64_t{1} << (length - block)) - 1;
    for (; feeds != 0; feeds &= feeds - 1) {
      const char* const feed = base + block + std::countr_zero(feeds);
      int64_t x = 0, y = 0;
      if (short_position(line, feed, &x, &y)) [[likely]] {
        const uint64_t row = uint64_t(x + 1);
        const uint64_t column = uint64_t(y + 1);
        if (row < rows && column < columns) [[likely]] {
          *out++ = int64_t(row * columns + column);
          line = feed + 1;
          continue;
        }
      }
      const char* p = parse_coordinate(line, &x);
      p = p != nullptr && *p == ',' ? parse_coordinate(p + 1, &y) : nullptr;
      if (p != nullptr && *p == '\r') ++p;
      // x + 1 and y + 1 wrap to huge values below 0, so one compare per axis.
      const uint64_t row = uint64_t(x + 1);
      const uint64_t column = uint64_t(y + 1);
      if (p != feed || row >= rows || column >= columns) [[unlikely]] {
        piece->fault = p != feed ? chunk::fault_kind::kNotPosition : chunk::fault_kind::kOutside;
        piece->faulty = line_text(line, feed);
        piece->lines = out - first_cell;
        piece->cell_count = 0;
        return;
      }
      *out++ = int64_t(row * columns + column);
      line = feed + 1;
    }
  }
  piece->lines = out - first_cell;
  piece->cell_count = std::size_t(out - first_cell);
  if (*piece->any_order && piece->cell_count > 0) {
    (*piece->any_order)(std::span<const int64_t>(first_cell, piece->cell_count));
  }
}

Status trajectory_reader::finish(chunk* piece, long long* lines,
                                 const trajectory_sink& sink) const {
  const std::string& name = piece->name;
  if (piece->first) {
    *lines = 0;
    if (sink.on_file) sink.on_file(piece->file);
  }
  switch (piece->fault) {
    case chunk::fault_kind::kNotPosition:
      return not_a_position(name, *lines + piece->lines + 1, piece->faulty);
    case chunk::fault_kind::kOutside:
      return Status::error(outside_grid(name, *lines + piece->lines + 1, piece->faulty, shape_));
    case chunk::fault_kind::kNone:
      break;
  }
  if (sink.in_order && piece->cell_count > 0) {
    sink.in_order(std::span<const int64_t>(piece->cells.data(), piece->cell_count));
  }
  *lines += piece->lines;
  switch (piece->end) {
    case chunk::end_kind::kOpen:
      return Status::error(path_error("open", name, piece->error_number));
    case chunk::end_kind::kRead:
      return Status::error(
          path_error("read", name + " at line " + std::to_string(*lines + 1), piece->error_number));
    case chunk::end_kind::kLongLine:
      return not_a_position(name, *lines + 1, piece->long_line);
    case chunk::end_kind::kNone:
      break;
  }
  return Status::ok();
}

Status trajectory_reader::run(std::size_t inputs, const opener& open_input,
                              const trajectory_sink& sink) {
  // Enough chunks in flight to keep every worker busy while one is read.
  const std::size_t most_chunks = workers_ ? 2 * workers_->threads.size() + 2 : 1;
  std::size_t made = free_.size();
  std::deque<std::unique_ptr<chunk>> flight;
  Status result = Status::ok();
  bool failed = false;
  long long lines = 0;  // of the file being handed to the callbacks

  const auto wait_parsed = [](chunk* piece) {
    piece->parsed.wait(false, std::memory_order_acquire);
  };
  const auto finish_oldest = [&] {
    std::unique_ptr<chunk> piece = std::move(flight.front());
    flight.pop_front();
    wait_parsed(piece.get());
    result = finish(piece.get(), &lines, sink);
    free_.push_back(std::move(piece));
    failed = !result.is_ok();
  };
  const auto take_chunk = [&]() -> std::unique_ptr<chunk> {
    while (free_.empty() && made == most_chunks && !failed) finish_oldest();
    if (failed) return nullptr;
    if (free_.empty()) {
      ++made;
      // One byte for a line feed after a last line that lacks it, and room
      // for the loads of whole words that run past the text. Every line takes
      // at least four bytes, "0,0\n".
      return std::make_unique<chunk>(kFront + chunk_bytes_ + 1 + kPadding, chunk_bytes_ / 4 + 2);
    }
    std::unique_ptr<chunk> piece = std::move(free_.back());
    free_.pop_back();
    return piece;
  };
  const auto hand_over = [&](std::unique_ptr<chunk> piece) {
    piece->parsed.store(false, std::memory_order_relaxed);
    if (workers_) {
      workers_->submit(piece.get());
    } else {
      parse_chunk(piece.get());
      piece->parsed.store(true, std::memory_order_relaxed);
    }
    flight.push_back(std::move(piece));
  };

  std::string carry;  // the partial line at the end of the last chunk read
  for (std::size_t k = 0; k < inputs && !failed; ++k) {
    std::string name;
    int open_errno = 0;
    const source next_bytes = open_input(k, &name, &open_errno);
    carry.clear();
    for (bool first = true;; first = false) {
      std::unique_ptr<chunk> piece = take_chunk();
      if (!piece) break;
      piece->file = k;
      piece->name = name;
      piece->first = first;
      piece->any_order = &sink.any_order;
      piece->length = 0;
      piece->end = chunk::end_kind::kNone;
      if (open_errno != 0) {
        piece->end = chunk::end_kind::kOpen;
        piece->error_number = open_errno;
        hand_over(std::move(piece));
        break;
      }
      char* const bytes = piece->text();
      std::memcpy(bytes, carry.data(), carry.size());
      std::size_t have = carry.size();
      bool at_end = false;
      int read_errno = 0;
      while (have < chunk_bytes_) {
        const long got = next_bytes(bytes + have, chunk_bytes_ - have);
        if (got < 0) {
          read_errno = errno;
          break;
        }
        if (got == 0) {
          at_end = true;
          break;
        }
        have += std::size_t(got);
      }
      if (at_end && have > 0 && bytes[have - 1] != '\n') bytes[have++] = '\n';
      const void* last = have > 0 ? memrchr(bytes, '\n', have) : nullptr;
      const std::size_t whole =
          last == nullptr ? 0 : std::size_t(static_cast<const char*>(last) - bytes) + 1;
      piece->length = whole;
      carry.assign(bytes + whole, have - whole);
      if (read_errno != 0) {
        piece->end = chunk::end_kind::kRead;
        piece->error_number = read_errno;
      } else if (carry.size() > kLongestLine) {
        piece->end = chunk::end_kind::kLongLine;
        piece->long_line = carry;
      }
      const bool file_done = at_end || piece->end != chunk::end_kind::kNone;
      hand_over(std::move(piece));
      if (file_done) break;
    }
  }
  while (!flight.empty()) {
    if (failed) {
      wait_parsed(flight.front().get());
      free_.push_back(std::move(flight.front()));
      flight.pop_front();
    } else {
      finish_oldest();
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
      [&](std::size_t k, std::string* name, int* open_errno) -> source {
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
      [&](std::size_t, std::string* name, int*) -> source {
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
