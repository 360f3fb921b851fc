// Makes the rasters the GIS timings run on, with GDAL's API: a GeoTIFF in
// WGS 84 / UTM zone 33N of random values.
//
//   gis_make_raster PATH ROWS COLUMNS float|small
//
// "float": Float32 values from 0.001 to 1000, as an elevation or a habitat
// index is kept, each written back in its long exact form. "small": Byte
// values 1 to 9, a landscape whose matrix text is short.
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PATH ROWS COLUMNS float|small\n", argv[0]);
    return 2;
  }
  const int rows = std::atoi(argv[2]);
  const int columns = std::atoi(argv[3]);
  const bool small = std::string(argv[4]) == "small";
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  const char* options[] = {"TILED=YES", nullptr};
  GDALDatasetUniquePtr raster(driver->Create(
      argv[1], columns, rows, 1, small ? GDT_Byte : GDT_Float32, const_cast<char**>(options)));
  if (!raster) return 1;
  double transform[6] = {500000, 30, 0, 4650000, 0, -30};
  raster->SetGeoTransform(transform);
  OGRSpatialReference utm;
  utm.importFromEPSG(32633);
  raster->SetSpatialRef(&utm);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<float> value(0.001f, 1000.0f);
  std::vector<float> row(static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r) {
    for (float& cell : row) cell = small ? float(1 + random() % 9) : value(random);
    if (raster->GetRasterBand(1)->RasterIO(GF_Write, 0, r, columns, 1, row.data(), columns, 1,
                                           GDT_Float32, 0, 0, nullptr) != CE_None) {
      return 1;
    }
  }
  return 0;
}
