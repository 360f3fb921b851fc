// The floor under import's speed: read the whole band with GDAL's RasterIO,
// format every value with std::to_chars into one buffer, zero frame
// included, and write it with one write(). No checks, no NoData, one thread.
//
//   gis_import_baseline RASTER OUT
#include <fcntl.h>
#include <gdal_priv.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s RASTER OUT\n", argv[0]);
    return 2;
  }
  GDALAllRegister();
  GDALDatasetUniquePtr raster(GDALDataset::Open(argv[1], GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!raster) return 1;
  const int rows = raster->GetRasterYSize();
  const int columns = raster->GetRasterXSize();
  std::vector<double> values(std::size_t(rows) * std::size_t(columns));
  if (raster->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, columns, rows, values.data(), columns, rows,
                                         GDT_Float64, 0, 0, nullptr) != CE_None) {
    return 1;
  }
  std::string text(values.size() * 25 + std::size_t(rows + 2) * std::size_t(columns + 2) * 2 + 64,
                   '\0');
  char* at = text.data();
  const auto frame = [&] {
    for (int c = 0; c < columns + 2; ++c) {
      *at++ = '0';
      *at++ = c + 1 < columns + 2 ? ' ' : '\n';
    }
  };
  frame();
  const double* value = values.data();
  for (int r = 0; r < rows; ++r) {
    *at++ = '0';
    for (int c = 0; c < columns; ++c) {
      *at++ = ' ';
      at = std::to_chars(at, at + 25, *value++).ptr;
    }
    *at++ = ' ';
    *at++ = '0';
    *at++ = '\n';
  }
  frame();
  const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return 1;
  const std::size_t size = std::size_t(at - text.data());
  if (::write(fd, text.data(), size) != ssize_t(size)) return 1;
  ::close(fd);
  return 0;
}
