// A raster band read as a landscape, a block of rows at a time: the band
// chosen and checked, its scale and offset applied, its NoData mask beside
// the values, and the refusal of a value in the words every door gives.
// random_move_gis import formats the blocks into the matrix file;
// random_move_density -raster frames the whole band into its fitness values
// (read_framed_band), with no file between.
//
// Not thread-safe: one thread reads a band (GDAL's datasets are not shared
// between threads). The reader borrows the raster, which must outlive it.
#ifndef RANDOM_MOVE_GEOREF_GDAL_BAND_READER_H_
#define RANDOM_MOVE_GEOREF_GDAL_BAND_READER_H_

#include <gdal_priv.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "base/status.h"
#include "georef/cell_values.h"
#include "georef/frame.h"
#include "georef/gdal/raster.h"

// Rows of a band as read: values (stored value x scale + offset), and
// whether each is valid (mask null when every cell is).
struct band_block {
  int64_t first_row = 0;
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<double> values;
  std::vector<unsigned char> valid;
  const unsigned char* mask = nullptr;  // valid.data(), or null
};

class band_reader {
 public:
  // Band `band` (from 1) of `raster`, whose values mean `meaning`; a band
  // out of range is refused: "R: band 3 is out of range: the raster has 1
  // band".
  Status open(const raster_file& raster, int64_t band, value_meaning meaning);

  // Reads rows [first, first + rows_per_block()), fewer at the end, into
  // *block; an error names the raster and the rows. Reads go down the
  // band: once a whole row of the file's blocks has been read, GDAL's
  // cached copies of them are dropped, so that the cache holds at most two
  // rows of them, however large the raster.
  Status read(int64_t first, band_block* block);
  int64_t rows_per_block() const { return rows_per_block_; }

  // "R band B row ROW column C (map X, Y): value V is refused: REASON".
  Status refused(int64_t row, int64_t column, double value, const char* reason) const;

  const raster_file& raster() const { return *raster_; }
  int64_t band() const { return band_number_; }
  value_meaning meaning() const { return meaning_; }
  bool has_mask() const { return mask_ != nullptr; }
  const char* type_name() const;
  bool scaled() const { return scale_ != 1 || offset_ != 0; }
  double scale() const { return scale_; }
  double offset() const { return offset_; }

 private:
  const raster_file* raster_ = nullptr;
  GDALRasterBand* band_ = nullptr;
  GDALRasterBand* mask_ = nullptr;  // null when every cell is valid
  int64_t band_number_ = 1;
  value_meaning meaning_ = value_meaning::kFitness;
  double scale_ = 1;
  double offset_ = 0;
  int64_t rows_per_block_ = 1;
  int64_t file_block_rows_ = 1;
  int64_t file_blocks_across_ = 1;
  int64_t flushed_block_rows_ = 0;  // block rows whose cached copies are gone
};

// Which cells of a band are NoData: one bit a cell, rows x columns of the
// band (no frame), row by row. Empty for a band whose every cell is valid.
struct no_data_cells {
  int64_t rows = 0;
  int64_t columns = 0;
  std::vector<uint64_t> bits;

  bool empty() const { return bits.empty(); }
  bool is_no_data(int64_t row, int64_t column) const {
    const auto i = static_cast<uint64_t>(row * columns + column);
    return !bits.empty() && ((bits[i >> 6] >> (i & 63)) & 1) != 0;
  }
};

// What read_framed_band found.
struct framed_band {
  int64_t no_data = 0;  // cells that were NoData
  no_data_cells cells;  // which, for a band with a mask
};

// Reads the whole band block by block and frames each block on up to
// `threads` threads, a piece of its rows each: frame(block, begin, end)
// frames rows [begin, end) of `block`. The first refused value in row order
// is the error, with the reader's words; the pieces' NoData cells are added
// to *no_data, and after(block) sees each block once it is framed.
Status frame_band_blocks(
    band_reader& reader, int64_t threads,
    const std::function<framed_rows(const band_block&, int64_t, int64_t)>& frame,
    const std::function<void(const band_block&)>& after, int64_t* no_data);

// Reads the whole band into `framed`, (rows + 2) x (columns + 2) doubles
// that the caller holds zero-filled (fresh pages): each row in its frame,
// each value made a fitness by the reader's meaning (georef/frame.h), NoData
// 0. The first refused value in row order is the error, with the reader's
// words. Frames the rows of a block on up to `threads` threads.
Status read_framed_band(band_reader& reader, int64_t threads, double* framed, framed_band* found);

#endif  // RANDOM_MOVE_GEOREF_GDAL_BAND_READER_H_
