#include "georef/layer_file_kind.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The first bytes of the files users give, and what each is taken as.
TEST(LayerFileKind, TheFirstFieldDecides) {
  struct example {
    const char* path;
    std::string head;
    bool matrix;
  };
  const example examples[] = {
      {"p.asc", "0 0 0 0\n0 1 2 0\n", true},
      {"p", "0.25 0x1p-2 nan inf\n", true},
      {"m.dat", "1e-3\tfoo\n", true},
      {"p.tif", "", true},  // empty: the matrix reader refuses its shape
      {"p.tif", " 0 0\n", true},
      {"p.tif", "\n", true},
      {"garbage.TXT", "ncols 4\n", true},  // .txt is a matrix file whatever it holds
      {"p.tif", std::string("II*\0\x08\0\0\0", 8), false},
      {"p.tif", std::string("MM\0*", 4), false},
      {"p.gpkg", std::string("SQLite format 3\0", 16), false},
      {"p.asc", "ncols 4\nnrows 3\n", false},
      {"p.geojson", "{\"type\": \"FeatureCollection\"", false},
      {"p.shp", std::string("\0\0\x27\x0a", 4), false},
      {"p.csv", "x,y,id\n", false},
      {"/vsizip/p.zip/p.tif", "0 0\n", false},
  };
  for (const example& e : examples) {
    EXPECT_EQ(starts_as_matrix_file(e.path, e.head), e.matrix) << e.path << " " << e.head;
  }
}

TEST(LayerFileKind, FilesMissingAreMatrixFilesAndFoldersAreNot) {
  char folder[] = "/tmp/rm_layer_kind_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string dir = folder;
  EXPECT_TRUE(is_matrix_file(dir + "/missing.tif"));  // the reader says it cannot open it
  EXPECT_FALSE(is_matrix_file(dir));                  // a shapefile's folder
  const std::string tif = dir + "/p.tif";
  std::FILE* file = std::fopen(tif.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite("II*\0", 1, 4, file);
  std::fclose(file);
  EXPECT_FALSE(is_matrix_file(tif));
  const std::string text = dir + "/p";
  file = std::fopen(text.c_str(), "wb");
  std::fputs("0 0\n0 0\n", file);
  std::fclose(file);
  EXPECT_TRUE(is_matrix_file(text));
  ::unlink(tif.c_str());
  ::unlink(text.c_str());
  ::rmdir(folder);
}

}  // namespace
