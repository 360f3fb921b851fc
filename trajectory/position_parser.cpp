// Every line ends in a line feed, so the digit loops need no bounds checks. The line feeds of 64
// bytes are found at once, so the parse of one line never waits for the end of the one before.
// Digits are checked and converted eight bytes at a time.
#include "trajectory/position_parser.h"

#include <bit>
#include <cstring>

#include "grid/trajectory_format.h"

// The line feeds are found by their byte, 0x0a, eight at a time.
static_assert(kPositionEnd == '\n');

namespace {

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
  if (x_digits - 1 >= 4 || line[x_digits] != kPositionSeparator || y_digits - 1 >= 4) return false;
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

// The line from `line` to its line feed, without its line end.
std::string_view line_text(const char* line, const char* feed) {
  std::string_view text(line, std::size_t(feed - line));
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

}  // namespace

parsed_positions parse_positions(std::string_view text, grid_shape shape, int64_t* cells) {
  const char* const base = text.data();
  const std::size_t length = text.size();
  int64_t* out = cells;
  const auto rows = uint64_t(shape.rows);
  const auto columns = uint64_t(shape.columns);
  const char* line = base;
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
      p = p != nullptr && *p == kPositionSeparator ? parse_coordinate(p + 1, &y) : nullptr;
      if (p != nullptr && *p == '\r') ++p;
      // x + 1 and y + 1 wrap to huge values below 0, so one compare per axis.
      const uint64_t row = uint64_t(x + 1);
      const uint64_t column = uint64_t(y + 1);
      if (p != feed || row >= rows || column >= columns) [[unlikely]] {
        using fault_kind = parsed_positions::fault_kind;
        return {std::size_t(out - cells),
                p != feed ? fault_kind::kNotPosition : fault_kind::kOutside, line_text(line, feed)};
      }
      *out++ = int64_t(row * columns + column);
      line = feed + 1;
    }
  }
  return {std::size_t(out - cells), parsed_positions::fault_kind::kNone, {}};
}
