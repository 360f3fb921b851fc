// Reading a band by blocks of whole rows of the file's own blocks, so that
// none is decoded twice, and framing it.
#include "georef/gdal/band_reader.h"

#include <algorithm>
#include <string>

#include "georef/frame.h"
#include "georef/gdal/gdal_session.h"
#include "platform/parallel.h"

namespace {

// Values read at a time, as doubles: 8 MiB.
constexpr int64_t kBlockValues = 1 << 20;

}  // namespace

// Stores raster, number and meaning before the range check, so after a refusal the reader is only
// partly set up; read may follow only an ok status.
Status band_reader::open(const raster_file& raster, int64_t band, value_meaning meaning) {
  raster_ = &raster;
  band_number_ = band;
  meaning_ = meaning;
  const int bands = raster.dataset->GetRasterCount();
  if (band < 1 || band > bands) {
    return Status::error(raster.path + ": band " + std::to_string(band) +
                         " is out of range: the raster has " + std::to_string(bands) +
                         (bands == 1 ? " band" : " bands"));
  }
  band_ = raster.dataset->GetRasterBand(static_cast<int>(band));
  const int64_t columns = raster.grid.columns;
  int block_columns = 0, block_rows = 0;
  band_->GetBlockSize(&block_columns, &block_rows);
  file_block_rows_ = std::max(1, block_rows);
  // Rounds up, since the last block across may be partly filled: 1000 columns in blocks of 256
  // give (1000 + 255) / 256 = 4.
  file_blocks_across_ = (columns + std::max(1, block_columns) - 1) / std::max(1, block_columns);
  flushed_block_rows_ = 0;
  // At least one row, even when a single row holds more than kBlockValues. With 1000 columns this
  // gives 1048 rows; if the file's blocks are 256 rows high, the step below trims 24 and leaves
  // 1024.
  rows_per_block_ = std::max<int64_t>(1, kBlockValues / std::max<int64_t>(columns, 1));
  // Whole blocks of the file at a time, so that none is decoded twice.
  if (file_block_rows_ > 1 && rows_per_block_ > file_block_rows_)
    rows_per_block_ -= rows_per_block_ % file_block_rows_;
  // A null mask_ stands for "every cell valid": has_mask() reports it, and read then skips the
  // second RasterIO.
  mask_ = band_->GetMaskFlags() != GMF_ALL_VALID ? band_->GetMaskBand() : nullptr;
  // A band stored scaled holds value = stored * scale + offset.
  int has_scale = FALSE, has_offset = FALSE;
  scale_ = band_->GetScale(&has_scale);
  offset_ = band_->GetOffset(&has_offset);
  // The identity values make scaled() false for a band with neither, and let a band with just one
  // of them go through the same formula.
  if (!has_scale) scale_ = 1;
  if (!has_offset) offset_ = 0;
  return Status::ok();
}

const char* band_reader::type_name() const {
  return GDALGetDataTypeName(band_->GetRasterDataType());
}

// `first` must lie inside the raster, and calls must go down the band, because flushed_block_rows_
// only grows until the next open. The block's vectors are resized, not remade, so a caller that
// passes the same block again reuses their storage.
Status band_reader::read(int64_t first, band_block* block) {
  const raster_file& raster = *raster_;
  block->first_row = first;
  block->rows = std::min(rows_per_block_, raster.grid.rows - first);
  block->columns = raster.grid.columns;
  block->values.resize(static_cast<std::size_t>(block->rows * block->columns));
  const int x_size = static_cast<int>(block->columns), y_size = static_cast<int>(block->rows);
  // Clears GDAL's last error, so that an earlier message cannot pass for the reason this read
  // failed.
  CPLErrorReset();
  CPLErr read = band_->RasterIO(GF_Read, 0, static_cast<int>(first), x_size, y_size,
                                block->values.data(), x_size, y_size, GDT_Float64, 0, 0, nullptr);
  // NoData cells are scaled along with the rest; validity comes from the mask band, not from these
  // values.
  if (read == CE_None && scaled()) {
    for (double& value : block->values) value = value * scale_ + offset_;
  }
  // The block may come from an earlier read, so its old pointer is cleared first and set again
  // only after resize, which can move the bytes.
  block->mask = nullptr;
  if (read == CE_None && mask_ != nullptr) {
    block->valid.resize(block->values.size());
    read = mask_->RasterIO(GF_Read, 0, static_cast<int>(first), x_size, y_size, block->valid.data(),
                           x_size, y_size, GDT_Byte, 0, 0, nullptr);
    block->mask = block->valid.data();
  }
  if (read != CE_None) {
    return Status::io_error("read " + raster.path + " rows " + std::to_string(first) + " to " +
                                std::to_string(first + block->rows - 1) + ": " +
                                gdal_reason("failed"),
                            0);
  }
  // The rows of the file's blocks read whole by now are read no more:
  // their cached copies go, and those of the block row the next read goes
  // on with stay.
  const int64_t end = first + block->rows;
  // The raster's last block row may be cut short, so at the end the count rounds up. With 2500
  // rows, file blocks of 256 and reads of 1024, `done` goes 4, 8, then (2500 + 255) / 256 = 10,
  // where rounding down would leave the tenth cached.
  const int64_t done = end == raster.grid.rows ? (end + file_block_rows_ - 1) / file_block_rows_
                                               : end / file_block_rows_;
  for (; flushed_block_rows_ < done; ++flushed_block_rows_) {
    for (int64_t x = 0; x < file_blocks_across_; ++x) {
      const int y = static_cast<int>(flushed_block_rows_);
      // FALSE drops the copy without writing it back; the band is only read.
      band_->FlushBlock(static_cast<int>(x), y, FALSE);
      if (mask_ != nullptr) mask_->FlushBlock(static_cast<int>(x), y, FALSE);
    }
  }
  return Status::ok();
}

Status band_reader::refused(int64_t row, int64_t column, double value, const char* reason) const {
  return Status::error(
      refused_value_text(raster_->path, band_number_, raster_->grid, row, column, value, reason));
}

// Adds to *no_data without clearing it, so the caller sets it first. Only `frame` runs inside the
// pieces, perhaps several at once, so it must write nothing that two ranges of rows share. After
// an error, *no_data and whatever `after` did still hold the earlier blocks.
Status frame_band_blocks(
    band_reader& reader, int64_t threads,
    const std::function<framed_rows(const band_block&, int64_t, int64_t)>& frame,
    const std::function<void(const band_block&)>& after, int64_t* no_data) {
  const int64_t rows = reader.raster().grid.rows;
  band_block block;
  for (int64_t first = 0; first < rows; first += reader.rows_per_block()) {
    Status read = reader.read(first, &block);
    if (!read.is_ok()) return read;
    // Each piece of rows is framed on its own; the first refusal in row
    // order is the one reported.
    const int64_t pieces = std::max<int64_t>(1, std::min(threads, block.rows));
    // One slot a piece: the pieces need no lock, and the loop below meets their results in row
    // order.
    std::vector<framed_rows> framed_pieces(static_cast<std::size_t>(pieces));
    run_pieces(pieces, pieces, [&](int64_t piece) {
      // Each piece ends where the next begins, so no row is lost or framed twice: 10 rows in 4
      // pieces split at 0, 2, 5, 7 and 10.
      const int64_t begin = block.rows * piece / pieces;
      const int64_t end = block.rows * (piece + 1) / pieces;
      framed_rows& result = framed_pieces[static_cast<std::size_t>(piece)];
      result = frame(block, begin, end);
      // The row came back counted from the piece's first; now it counts from the block's, and
      // block.first_row is added when it is reported.
      if (result.reason != nullptr) result.refused_row += begin;
    });
    for (const framed_rows& piece : framed_pieces) {
      if (piece.reason != nullptr) {
        return reader.refused(block.first_row + piece.refused_row, piece.refused_column,
                              piece.refused_value, piece.reason);
      }
      *no_data += piece.no_data;
    }
    // Reached only when no piece refused a value.
    after(block);
  }
  return Status::ok();
}

Status read_framed_band(band_reader& reader, int64_t threads, double* framed, framed_band* found) {
  const georef& grid = reader.raster().grid;
  const int64_t width = grid.columns + 2;
  found->no_data = 0;
  found->cells = {};
  no_data_cells& cells = found->cells;
  if (reader.has_mask()) {
    cells.rows = grid.rows;
    cells.columns = grid.columns;
    // Rounds up to whole 64-bit words: 35 cells take one, 65 take two.
    cells.bits.assign(static_cast<std::size_t>((grid.rows * grid.columns + 63) / 64), 0);
  }
  const value_policy policy = policy_for(reader.meaning());
  const auto frame = [&](const band_block& block, int64_t begin, int64_t end) {
    const int64_t at = begin * block.columns;
    const raster_rows rows{block.values.data() + at, block.mask ? block.mask + at : nullptr,
                           end - begin, block.columns};
    // The + 1 steps over the frame's top row: with 7 columns a framed row is 9 wide, and raster
    // row 0 starts at index 9. Pieces cover different rows, so their writes never overlap.
    return add_frame(rows, policy, framed + (block.first_row + begin + 1) * width);
  };
  // Marks bits after the pieces are done, not within them: neighbouring rows can share a 64-bit
  // word, and two threads setting bits in it could lose one.
  const auto mark = [&](const band_block& block) {
    if (block.mask == nullptr) return;
    const uint64_t base = static_cast<uint64_t>(block.first_row * block.columns);
    for (std::size_t i = 0; i < block.valid.size(); ++i) {
      if (block.valid[i] != 0) continue;
      const uint64_t bit = base + i;
      // Cell 100 is bit 36 of word 1, the place is_no_data looks it up.
      cells.bits[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
  };
  return frame_band_blocks(reader, threads, frame, mark, &found->no_data);
}
