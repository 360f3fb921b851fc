// The tests' fixture for the visit files library: a fresh folder per test,
// a file written into it through the output helper by one of the library's
// writers, and the bytes of a file read back. Shared by visits_file_test.cpp
// and values_file_test.cpp, which differ only in the writer.
#ifndef RANDOM_MOVE_VISITS_FILE_TEST_FOLDER_H_
#define RANDOM_MOVE_VISITS_FILE_TEST_FOLDER_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/output_file.h"
#include "platform/read_file.h"

class FileTestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/rm_visits_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // Writes `cells` to `name` in the folder with `writer` (write_visits or
  // write_values) and publishes the file.
  template <typename T, typename Writer>
  Status write_with(Writer writer, const std::vector<T>& cells, int64_t rows, int64_t columns,
                    const std::string& name, int64_t threads) {
    output_file out;
    Status status = out.open(dir_ + "/" + name);
    if (status.is_ok()) status = writer(cells.data(), rows, columns, name, threads, &out);
    if (status.is_ok()) status = out.commit();
    return status;
  }

  std::string contents(const std::string& name) {
    const int fd = open((dir_ + "/" + name).c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    file_bytes bytes;
    EXPECT_TRUE(read_file(fd, name, &bytes).is_ok());
    close(fd);
    return std::string(bytes.view());
  }

  std::string dir_;
};

#endif  // RANDOM_MOVE_VISITS_FILE_TEST_FOLDER_H_
