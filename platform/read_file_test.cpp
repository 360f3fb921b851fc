/*
 * Runs read_file on real descriptors and compares what comes back with known text or an expected
 * error. The fixture gives each of its tests a temporary directory, where write_file puts the
 * content to read. Regular files, a pipe, a /proc file, a directory and a closed descriptor lead
 * the reader down its different paths: sized at the start, grown by doubling, or failing. The last
 * tests need no file and exercise file_bytes and the fresh pages beneath it directly.
 */
#include "platform/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/fresh_pages.h"

namespace {

class ReadFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string pattern = testing::TempDir() + "read_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The files go first, since rmdir removes only an empty directory.
    for (const std::string& path : files_) unlink(path.c_str());
    rmdir(dir_.c_str());
  }

  // Checks with EXPECT, as gtest's ASSERT macros return no value and this function must return the
  // path.
  std::string write_file(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
    files_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> files_;
};

// The period of 23 doesn't divide the 1 MiB pieces: a shift by one piece moves the letters by 6
// (1048576 % 23), so misplaced pieces show.
std::string pattern_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

TEST_F(ReadFile, RegularFilesWhole) {
  // 3 MiB is past the 2 MiB from which read_file works in pieces; the smaller sizes go through its
  // plain loop.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{3} << 20}) {
    std::string content = pattern_text(size);
    std::string name = std::to_string(size);
    std::string path = write_file(name, content);
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    file_bytes bytes;
    Status status = read_file(fd, path, &bytes);
    close(fd);
    ASSERT_TRUE(status.is_ok()) << status.message();
    EXPECT_EQ(bytes.view(), content) << size;
    // Sized once from the file: no doubling that would double the peak.
    if (size > 0) {
      // An empty file is left out: it starts with the 64 KiB of a pipe, not with size + 1.
      EXPECT_LE(bytes.capacity(), fresh_pages_size(size + 1)) << size;
    }
  }
}

// From 8 MiB on a regular file is read in pieces on every CPU: the bytes
// must be those of one read after another, from where the file offset
// stood, and the offset must end after them.
TEST_F(ReadFile, LargeFilesReadInPiecesAsInOneRead) {
  const std::string content = pattern_text((std::size_t{21} << 20) + 12345);
  const std::string path = write_file("large", content);
  // From 0 there are 22 pieces, the last of 12345 bytes; from the file's end there are none, and
  // the first read returns 0.
  for (off_t start : {off_t{0}, off_t{1}, off_t{4} << 20, static_cast<off_t>(content.size())}) {
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, start, SEEK_SET), start);
    file_bytes bytes;
    Status status = read_file(fd, path, &bytes);
    const off_t end = lseek(fd, 0, SEEK_CUR);
    close(fd);
    ASSERT_TRUE(status.is_ok()) << status.message();
    EXPECT_TRUE(bytes.view() == std::string_view(content).substr(static_cast<std::size_t>(start)))
        << "from " << start;
    EXPECT_EQ(end, static_cast<off_t>(content.size()));
  }
}

TEST_F(ReadFile, PipeGrowsAsItComes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string content = pattern_text((std::size_t{5} << 20) + 17);
  // A second thread writes, because a full pipe blocks its writer until someone reads.
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < content.size()) {
      ssize_t wrote = write(fds[1], content.data() + done, content.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    // Without this close the reader would wait for more instead of seeing the end.
    close(fds[1]);
  });
  file_bytes bytes;
  Status status = read_file(fds[0], "/dev/stdin", &bytes);
  writer.join();
  close(fds[0]);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_TRUE(bytes.view() == content);
}

TEST_F(ReadFile, FileLargerThanItsStatedSize) {
  // Files under /proc say they are empty and are not.
  int fd = open("/proc/self/status", O_RDONLY);
  ASSERT_GE(fd, 0);
  file_bytes bytes;
  Status status = read_file(fd, "/proc/self/status", &bytes);
  close(fd);
  ASSERT_TRUE(status.is_ok()) << status.message();
  EXPECT_NE(bytes.view().find("Name:"), std::string_view::npos);
}

// Opening a directory for reading succeeds; it is the read that fails. The message carries the
// path passed in, not the one opened.
TEST_F(ReadFile, DirectoryIsAReadError) {
  int fd = open(dir_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  file_bytes bytes;
  Status status = read_file(fd, "some/dir", &bytes);
  close(fd);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "read some/dir: Is a directory");
  EXPECT_EQ(status.kind(), status_kind::kIo);
  EXPECT_EQ(status.errno_value(), EISDIR);
}

TEST_F(ReadFile, ClosedDescriptorIsAReadError) {
  int fd = open(dir_.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  file_bytes bytes;
  Status status = read_file(fd, "gone.txt", &bytes);
  ASSERT_FALSE(status.is_ok());
  EXPECT_EQ(status.message(), "read gone.txt: Bad file descriptor");
}

TEST(FileBytes, MoveHandsOverTheBytes) {
  file_bytes first;
  ASSERT_TRUE(first.reserve(10));
  std::memcpy(first.writable(), "abc", 3);
  first.set_size(3);
  ASSERT_TRUE(first.reserve(std::size_t{4} << 20));  // keeps the bytes it has
  file_bytes second = std::move(first);
  EXPECT_EQ(second.view(), "abc");
  // The source is left empty with no capacity, so it can be assigned to again below.
  EXPECT_EQ(first.size(), 0u);  // NOLINT(bugprone-use-after-move)
  first = std::move(second);
  EXPECT_EQ(first.view(), "abc");
}

TEST(FreshPages, LargeMemoryIsZeroedAlignedAndWhole) {
  std::size_t bytes = (std::size_t{5} << 20) + 1;
  std::size_t size = fresh_pages_size(bytes);
  EXPECT_EQ(size, std::size_t{6} << 20);
  auto* memory = static_cast<unsigned char*>(fresh_pages_allocate(bytes));
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (std::size_t{2} << 20), 0u);
  EXPECT_EQ(memory[0], 0);
  EXPECT_EQ(memory[size - 1], 0);
  memory[size - 1] = 1;  // the rounded size is ours to use
  fresh_pages_free(memory, bytes);
}

// Zero bytes still take a page. A size whose rounding would overflow gives 0, which
// file_bytes::reserve turns into a failure.
TEST(FreshPages, SmallSizesRoundToPages) {
  EXPECT_EQ(fresh_pages_size(0), 4096u);
  EXPECT_EQ(fresh_pages_size(4097), 8192u);
  EXPECT_EQ(fresh_pages_size(SIZE_MAX), 0u);
  EXPECT_EQ(fresh_pages_allocate(SIZE_MAX), nullptr);
}

}  // namespace
