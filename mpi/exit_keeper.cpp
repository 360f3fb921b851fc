// The keeper of a rank's memory (see exit_keeper.h).
#include "mpi/exit_keeper.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kStackBytes = std::size_t{64} << 10;

// The reading end of the keeper's pipe; written before the keeper starts.
int read_end = -1;
// Set by the keeper once it holds nothing but its end of the pipe.
std::atomic<int> dropped{0};
// This process's end of the pipe while the keeper waits on it; closing it
// lets the keeper go.
std::atomic<int> write_end{-1};
// Set once memory too large to keep was named: no keeper starts after.
std::atomic<bool> released{false};

// The keeper: drops every file descriptor but its end of the pipe, says so,
// waits for the end of file that the rank's end gives once the rank has
// ended, and leaves the address space. Raw system calls only, none of which
// can fail here (close_range was tried before; a read with every signal
// blocked is not interrupted), so that errno, the rank's, is never written.
int keep(void*) {
  if (read_end > 0) syscall(SYS_close_range, 0U, static_cast<unsigned>(read_end - 1), 0U);
  syscall(SYS_close_range, static_cast<unsigned>(read_end + 1), ~0U, 0U);
  dropped.store(1);
  syscall(SYS_futex, &dropped, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  char byte = 0;
  while (syscall(SYS_read, read_end, &byte, 1) > 0) {
  }
  syscall(SYS_exit, 0);
  return 0;
}

}  // namespace

bool keep_memory_past_exit() {
  if (kSanitized || released.load()) return false;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  // The keeper's close_range must not fail: try it here first, on a copy.
  const int probe = fcntl(ends[0], F_DUPFD_CLOEXEC, 0);
  if (probe < 0 || syscall(SYS_close_range, static_cast<unsigned>(probe),
                           static_cast<unsigned>(probe), 0U) != 0) {
    if (probe >= 0) close(probe);
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  void* stack = mmap(nullptr, kStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  read_end = ends[0];
  // The keeper starts with this thread's signal mask: all blocked.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  // No exit signal: nothing waits for the keeper but whoever inherits it.
  const int keeper = clone(keep, static_cast<char*>(stack) + kStackBytes, CLONE_VM, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  close(ends[0]);
  if (keeper < 0) {
    close(ends[1]);
    munmap(stack, kStackBytes);
    return false;
  }
  // Once this returns, the keeper holds none of this process's descriptors.
  while (dropped.load() == 0) {
    syscall(SYS_futex, &dropped, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
  }
  // ends[1] stays open for the rest of the process, on purpose, unless the
  // memory is too large to keep.
  write_end.store(ends[1]);
  return true;
}

void release_large_memory_at_exit(std::size_t bytes) {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return;
  const std::size_t machine = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
  if (bytes <= machine / 4) return;
  released.store(true);
  const int end = write_end.exchange(-1);
  if (end >= 0) close(end);
}
