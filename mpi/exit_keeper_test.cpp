// The keeper's promises, checked on a child process that starts one: it
// shares the child's address space, holds none of its file descriptors but
// its own pipe (so that the child's output ends with the child), and ends
// once the child has ended. This test process adopts the orphaned keeper
// (a child subreaper), so that it can wait for it without any timing.
#include "mpi/exit_keeper.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Why there is no keeper to test, in words for the test run's summary.
std::string no_keeper() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return "the helper process that lets an MPI rank end before its memory is freed was not "
         "tested: a sanitizer build runs without it, since the sanitizers keep state of their "
         "own per thread, which the helper would share";
#else
  return "the helper process that lets an MPI rank end before its memory is freed was not "
         "tested: this system could not start it (it needs close_range, from Linux 5.9 on)";
#endif
}

int count_fds(pid_t pid) {
  DIR* dir = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (dir == nullptr) return -1;
  int n = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

TEST(ExitKeeper, SharesTheMemoryHoldsNoDescriptorAndEndsAfterTheProcess) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int ready[2], go[2], output[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    close(ready[0]);
    close(go[1]);
    const char started = keep_memory_past_exit() ? 'k' : 'n';
    // Mapped after the keeper started: in its view only if it shares this one.
    if (mmap(nullptr, 7 * 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) == MAP_FAILED) {
      _exit(4);
    }
    if (write(ready[1], &started, 1) != 1) _exit(3);
    char byte;
    while (read(go[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  close(output[1]);
  char started = 0;
  ASSERT_EQ(read(ready[0], &started, 1), 1);
  if (started == 'n') {
    close(go[1]);
    waitpid(child, nullptr, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    GTEST_SKIP() << no_keeper();
  }
  // The keeper is the child's only child.
  const std::string children =
      file_text("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/children");
  const pid_t keeper = static_cast<pid_t>(std::stol(children));
  EXPECT_EQ(file_text("/proc/" + std::to_string(keeper) + "/maps"),
            file_text("/proc/" + std::to_string(child) + "/maps"));
  EXPECT_EQ(count_fds(keeper), 1);
  // Alive while the child is: waiting on its pipe (S), or on its way there.
  const std::string stat = file_text("/proc/" + std::to_string(keeper) + "/stat");
  EXPECT_NE(std::string("RS").find(stat.at(stat.rfind(')') + 2)), std::string::npos) << stat;

  close(go[1]);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  // The child's output has ended with it: the keeper holds none of it.
  char byte;
  EXPECT_EQ(read(output[0], &byte, 1), 0);
  // And the keeper ends too, adopted by this process.
  EXPECT_EQ(waitpid(keeper, &status, __WALL), keeper);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A process whose memory is too large to keep lets its keeper go at once:
// the keeper ends while the process still runs, which the process itself
// sees by waiting for it (its child). Were the keeper kept, that wait would
// never end.
TEST(ExitKeeper, GoesAtOnceForMemoryTooLargeToKeep) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    char verdict = 'n';
    if (keep_memory_past_exit()) {
      release_large_memory_at_exit(std::size_t{1} << 62);
      const pid_t keeper =
          static_cast<pid_t>(std::stol(file_text("/proc/" + std::to_string(getpid()) + "/task/" +
                                                 std::to_string(getpid()) + "/children")));
      int status = -1;
      verdict = waitpid(keeper, &status, __WALL) == keeper ? 'k' : 'x';
    }
    if (write(ready[1], &verdict, 1) != 1) _exit(3);
    _exit(0);
  }
  close(ready[1]);
  char verdict = 0;
  ASSERT_EQ(read(ready[0], &verdict, 1), 1);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (verdict == 'n') GTEST_SKIP() << no_keeper();
  EXPECT_EQ(verdict, 'k');
}

}  // namespace
