#include "movement/write_protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

// A file of its own, removed at the end.
class WriteProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "write_protocol_XXXXXX";
    fd_ = mkstemp(pattern.data());
    ASSERT_GE(fd_, 0);
    path_ = pattern;
    enable_asymmetric_fence();
  }
  void TearDown() override {
    close(fd_);
    unlink(path_.c_str());
  }

  std::string contents() const {
    std::string text(256, '\0');
    const ssize_t got = pread(fd_, text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
  }

  int fd_ = -1;
  std::string path_;
};

// A write held inside its call: it writes the first `part` bytes of the
// line, says it is in flight, and returns `result` (minus an errno, or the
// bytes written) only once released.
struct stall {
  std::size_t part = 0;
  long result = 0;
  std::atomic<bool> in_write{false};
  std::atomic<bool> released{false};
};

struct stalled_write {
  stall* held;
  long operator()(int fd, const char* data, std::size_t) const {
    if (held->part > 0 && ::write(fd, data, held->part) != static_cast<ssize_t>(held->part)) {
      return -EIO;
    }
    held->in_write.store(true);
    while (!held->released.load()) sched_yield();
    return held->result;
  }
};

struct cut_case {
  const char* name;
  std::size_t part;  // bytes of "12,34\n" that reach the file inside the stalled call
  long result;       // what the call then returns
  int error;         // what write_line returns
  const char* kept;  // the file once the abort may end the process
};

// One point's write is held inside its system call while another point
// aborts. The abort may only go on once that write has ended: finished
// when it was short or interrupted, its part taken back when it failed, so
// that the file holds whole lines. Only the abort's wait for the write in
// flight releases it: an abort that does not wait returns first, with the
// write still held and the file cut (or, interrupted, short of the line),
// whatever the scheduling.
TEST_F(WriteProtocol, TheAbortWaitsForACutWriteToEnd) {
  const cut_case cases[] = {
      {"short write, finished", 2, 2, 0, "1,2\n12,34\n"},
      {"interrupted write, done again", 0, -EINTR, 0, "1,2\n12,34\n"},
      {"failed after a part, taken back", 3, -EIO, EIO, "1,2\n"},
  };
  for (const cut_case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ftruncate(fd_, 0), 0);
    ASSERT_EQ(pwrite(fd_, "1,2\n", 4, 0), 4);
    ASSERT_EQ(lseek(fd_, 4, SEEK_SET), 4);
    auto protocol = std::make_unique<write_protocol>();
    stall held;
    held.part = c.part;
    held.result = c.result;
    off_t file_size = 4;
    int error = -1;
    // New threads: each takes a sequence of this protocol.
    std::thread writer([&] {
      write_protocol::sequence& own = protocol->own_sequence();
      error = protocol->write_line(own, fd_, "12,34\n", 6, &file_size, stalled_write{&held});
    });
    while (!held.in_write.load()) sched_yield();

    std::string at_stop;
    std::thread aborter([&] {
      protocol->stop_writes(std::chrono::hours(1), [&] {
        held.released.store(true);
        sched_yield();
      });
      at_stop = contents();
    });
    aborter.join();
    held.released.store(true);  // an abort that did not wait left it held
    writer.join();
    EXPECT_EQ(at_stop, c.kept);
    EXPECT_EQ(contents(), c.kept);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(file_size, static_cast<off_t>(std::string(c.kept).size()));
  }
}

// A write that would begin after the abort has begun is never made: the
// writer parks before it, for the abort to end the process, and marks its
// write ended so that the abort does not wait on it.
TEST_F(WriteProtocol, AWriteAfterTheAbortIsNeverMade) {
  // Leaked: the parked thread keeps its sequence until the process ends.
  write_protocol* protocol = new write_protocol;
  protocol->stop_writes(std::chrono::hours(1));
  struct counting_write {
    std::atomic<int>* calls;
    long operator()(int, const char*, std::size_t length) const {
      calls->fetch_add(1);
      return static_cast<long>(length);
    }
  };
  static std::atomic<int> calls{0};
  static std::atomic<write_protocol::sequence*> parked{nullptr};
  const int fd = fd_;
  std::thread([protocol, fd] {
    write_protocol::sequence& own = protocol->own_sequence();
    parked.store(&own);
    off_t file_size = 0;
    protocol->write_line(own, fd, "1,2\n", 4, &file_size, counting_write{&calls});
    ADD_FAILURE() << "the write after the abort returned";
  }).detach();
  while (parked.load() == nullptr || parked.load()->count.load() != 2) sched_yield();
  EXPECT_EQ(calls.load(), 0);
  EXPECT_EQ(contents(), "");
}

}  // namespace
