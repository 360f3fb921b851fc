#include "platform/fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "base/path_error.h"
#include "platform/write_all.h"

namespace {

std::tm local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(FatalLine, StampsDateAndTimeWithFixedWidths) {
  struct {
    std::tm time;
    std::string text;
    std::string line;
  } cases[] = {
      {local_time(2024, 1, 5, 3, 4, 9), "open m.txt: No such file or directory",
       "2024/01/05 03:04:09 open m.txt: No such file or directory\n"},
      {local_time(1999, 12, 31, 23, 59, 59), "x", "1999/12/31 23:59:59 x\n"},
      {local_time(2030, 6, 15, 0, 0, 0), "", "2030/06/15 00:00:00 \n"},
      {local_time(987, 2, 3, 12, 30, 45), "y", "0987/02/03 12:30:45 y\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(fatal_line(c.time, c.text), c.line);
}

TEST(FatalStopDeathTest, WritesOneStampedLineAndExitsWithOne) {
  EXPECT_EXIT(fatal_stop("open : No such file or directory"), testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
              "open : No such file or directory\n$");
}

// The hook tells the run's other processes; it writes here what it was
// told, so that its call and its place after the report show.
void report_hook(int status) {
  (void)write_all(STDERR_FILENO, "hook " + std::to_string(status) + "\n");
}

// A process that follows another's fatal stop ends as that one does, by
// the same hook and status, but reports nothing of its own.
TEST(FatalStopDeathTest, EveryStopRunsTheHookAfterItsReport) {
  const auto stop = [](void (*end)()) {
    set_stop_hook(report_hook);
    end();
  };
  EXPECT_EXIT(stop([] { fatal_stop("no such file"); }), testing::ExitedWithCode(1),
              "^[0-9/]{10} [0-9:]{8} no such file\nhook 1\n$");
  EXPECT_EXIT(stop(follow_fatal_stop), testing::ExitedWithCode(1), "^hook 1\n$");
  EXPECT_EXIT(stop([] { abort_run("failed"); }), testing::ExitedWithCode(2),
              "^panic: failed\nhook 2\n$");
}

TEST(AbortRunDeathTest, WritesPanicLineAndExitsWithTwo) {
  EXPECT_EXIT(abort_run("open p3.txt: Permission denied"), testing::ExitedWithCode(2),
              "^panic: open p3.txt: Permission denied\n$");
}

// When several tasks fail at once, the process still ends with a single
// report, not with interleaved or repeated ones.
TEST(AbortRunDeathTest, ManyFailingThreadsGiveOneReport) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto abort_from_threads = [] {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([i] { abort_run("task " + std::to_string(i) + " failed"); });
    }
    for (std::thread& t : threads) t.join();
  };
  EXPECT_EXIT(abort_from_threads(), testing::ExitedWithCode(2), "^panic: task [0-7] failed\n$");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(WriteAll, DeliversEveryByteThroughAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Larger than a pipe's buffer, so the writes come back short or block.
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);

  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  EXPECT_EQ(write_all(fds[1], text), 0);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(received, text);
}

TEST(WriteAll, ReturnsTheErrno) { EXPECT_EQ(write_all(-1, "x"), EBADF); }

TEST(PathError, NamesOperationPathAndReason) {
  EXPECT_EQ(path_error("open", "m.txt", ENOENT), "open m.txt: No such file or directory");
  EXPECT_EQ(path_error("open", "", ENOENT), "open : No such file or directory");
  EXPECT_EQ(path_error("read", "/tmp", EISDIR), "read /tmp: Is a directory");
  EXPECT_EQ(path_error("open", "dir/c.txt", EACCES), "open dir/c.txt: Permission denied");
}

}  // namespace
