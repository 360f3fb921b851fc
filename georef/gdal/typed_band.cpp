// Framing a band in its own element type: each row is framed as doubles by
// the georeference library's add_frame, the very framing of
// read_framed_band, then written in the band's type.
#include "georef/gdal/typed_band.h"

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "georef/frame.h"

fitness_type framed_type(const band_reader& reader) {
  if (reader.scaled() || reader.meaning() != value_meaning::kFitness) return fitness_type::f64;
  switch (GDALGetDataTypeByName(reader.type_name())) {
    case GDT_Byte: return fitness_type::u8;
#if GDAL_VERSION_NUM >= GDAL_COMPUTE_VERSION(3, 7, 0)
    case GDT_Int8: return fitness_type::i8;
#endif
    case GDT_Int16: return fitness_type::i16;
    case GDT_UInt16: return fitness_type::u16;
    case GDT_Int32: return fitness_type::i32;
    case GDT_UInt32: return fitness_type::u32;
    case GDT_Float32: return fitness_type::f32;
    default: return fitness_type::f64;
  }
}

namespace {

// The element size of `type`.
std::size_t size_of(fitness_type type) {
  fitness_view view;
  view.type = type;
  return with_values(view, [](const auto* values) { return sizeof(*values); });
}

// Frames `block`'s rows [begin, end) into `grid` (framed, `width` wide):
// through a row of doubles, then in T. The first refusal is the result's,
// its row counted from `begin`.
template <class T>
framed_rows frame_rows(const band_block& block, int64_t begin, int64_t end, value_policy policy,
                       int64_t width, T* grid) {
  framed_rows done;
  std::vector<double> row(std::size_t(width), 0.0);
  for (int64_t r = begin; r < end; ++r) {
    const int64_t at = r * block.columns;
    const raster_rows one{block.values.data() + at, block.mask ? block.mask + at : nullptr, 1,
                          block.columns};
    T* out = grid + (block.first_row + r + 1) * width;
    framed_rows framed;
    if constexpr (std::is_same_v<T, double>) {
      framed = add_frame(one, policy, out);
    } else {
      framed = add_frame(one, policy, row.data());
      // Each framed value is the band's own value or 0: exact in T.
      for (int64_t c = 1; c + 1 < width; ++c) out[c] = static_cast<T>(row[std::size_t(c)]);
    }
    done.no_data += framed.no_data;
    if (framed.reason != nullptr) {
      done.refused_row = r - begin;
      done.refused_column = framed.refused_column;
      done.refused_value = framed.refused_value;
      done.reason = framed.reason;
      return done;
    }
  }
  return done;
}

}  // namespace

Status read_typed_framed_band(band_reader& reader, int64_t threads, typed_framed_band* out) {
  const georef& grid = reader.raster().grid;
  const int64_t width = grid.columns + 2;
  out->type = framed_type(reader);
  out->rows = grid.rows + 2;
  out->columns = width;
  out->no_data = 0;
  out->no_value = {};
  const auto cells = std::size_t(out->rows * out->columns);
  // calloc's zero pages: the frame's rows stay untouched.
  out->memory.reset(std::calloc(cells, size_of(out->type)));
  if (out->memory == nullptr) {
    return Status::out_of_memory(reader.raster().path + ": no memory for " + std::to_string(cells) +
                                 " cells of " + std::string(fitness_type_name(out->type)));
  }
  const value_policy policy = policy_for(reader.meaning());
  const auto frame = [&](const band_block& block, int64_t begin, int64_t end) {
    return with_values(out->view(), [&](const auto* values) {
      using T = std::remove_const_t<std::remove_pointer_t<decltype(values)>>;
      return frame_rows(block, begin, end, policy, width, const_cast<T*>(values));
    });
  };
  // The cells with no value: NoData, or NaN (which the frame makes 0).
  const auto mark = [&](const band_block& block) {
    no_data_cells& marks = out->no_value;
    const uint64_t base = static_cast<uint64_t>(block.first_row * block.columns);
    for (std::size_t i = 0; i < block.values.size(); ++i) {
      const bool none =
          (block.mask != nullptr && block.mask[i] == 0) || std::isnan(block.values[i]);
      if (!none) continue;
      if (marks.empty()) {
        marks.rows = grid.rows;
        marks.columns = grid.columns;
        marks.bits.assign(static_cast<std::size_t>((grid.rows * grid.columns + 63) / 64), 0);
      }
      const uint64_t bit = base + i;
      marks.bits[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
  };
  return frame_band_blocks(reader, threads, frame, mark, &out->no_data);
}
