// A landscape's fitness values of any element type a raster or an array
// holds them in (float32 and float64, signed and unsigned integers of 8 to
// 64 bits), read in place: a door hands over the caller's memory as it is
// instead of a float64 copy of the whole landscape. Every reader converts
// each value to double by the one C++ conversion (exact for float32 and for
// integers up to 2^53, rounded to nearest beyond), the conversion numpy's
// astype(float64) and R's as.double make, so a landscape and its float64
// copy give the same chances, tables and walks.
//
// A view owns nothing; it is read only and any number of threads may read
// through it at once.
#ifndef RANDOM_MOVE_GRID_FITNESS_VALUES_H_
#define RANDOM_MOVE_GRID_FITNESS_VALUES_H_

#include <cstdint>
#include <string_view>
#include <type_traits>

enum class fitness_type { f64, f32, i8, i16, i32, i64, u8, u16, u32, u64 };

template <class T>
constexpr fitness_type fitness_type_of() {
  if constexpr (std::is_same_v<T, double>) return fitness_type::f64;
  if constexpr (std::is_same_v<T, float>) return fitness_type::f32;
  if constexpr (std::is_same_v<T, int8_t>) return fitness_type::i8;
  if constexpr (std::is_same_v<T, int16_t>) return fitness_type::i16;
  if constexpr (std::is_same_v<T, int32_t>) return fitness_type::i32;
  if constexpr (std::is_same_v<T, int64_t>) return fitness_type::i64;
  if constexpr (std::is_same_v<T, uint8_t>) return fitness_type::u8;
  if constexpr (std::is_same_v<T, uint16_t>) return fitness_type::u16;
  if constexpr (std::is_same_v<T, uint32_t>) return fitness_type::u32;
  if constexpr (std::is_same_v<T, uint64_t>) return fitness_type::u64;
}

// "float32", "int16", ...: numpy's names of the types.
constexpr std::string_view fitness_type_name(fitness_type type) {
  switch (type) {
    case fitness_type::f64: return "float64";
    case fitness_type::f32: return "float32";
    case fitness_type::i8: return "int8";
    case fitness_type::i16: return "int16";
    case fitness_type::i32: return "int32";
    case fitness_type::i64: return "int64";
    case fitness_type::u8: return "uint8";
    case fitness_type::u16: return "uint16";
    case fitness_type::u32: return "uint32";
    case fitness_type::u64: return "uint64";
  }
  return "?";
}

// Cells 0, 1, ... of a landscape, row by row, frame included, as `type`.
struct fitness_view {
  const void* data = nullptr;
  fitness_type type = fitness_type::f64;

  fitness_view() = default;
  template <class T>
  explicit fitness_view(const T* values) : data(values), type(fitness_type_of<T>()) {}
};

// f(const T* values) with the view's own element type T; returns what f
// returns (every instantiation must return the same type).
template <class F>
decltype(auto) with_values(fitness_view view, F&& f) {
  switch (view.type) {
    case fitness_type::f32: return f(static_cast<const float*>(view.data));
    case fitness_type::i8: return f(static_cast<const int8_t*>(view.data));
    case fitness_type::i16: return f(static_cast<const int16_t*>(view.data));
    case fitness_type::i32: return f(static_cast<const int32_t*>(view.data));
    case fitness_type::i64: return f(static_cast<const int64_t*>(view.data));
    case fitness_type::u8: return f(static_cast<const uint8_t*>(view.data));
    case fitness_type::u16: return f(static_cast<const uint16_t*>(view.data));
    case fitness_type::u32: return f(static_cast<const uint32_t*>(view.data));
    case fitness_type::u64: return f(static_cast<const uint64_t*>(view.data));
    case fitness_type::f64: break;
  }
  return f(static_cast<const double*>(view.data));
}

// Cell i's value as a double.
inline double value_at(fitness_view view, int64_t i) {
  return with_values(view, [i](const auto* values) { return static_cast<double>(values[i]); });
}

#endif  // RANDOM_MOVE_GRID_FITNESS_VALUES_H_
