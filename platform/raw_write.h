// The write system call made directly: no C library wrapper and no errno.
// On x86-64 Linux it is the one instruction inline, so that a loop around it
// keeps its registers (a call would clobber every vector register and the
// loop would reload its constants after each write), and it skips the
// wrapper's cancellation bookkeeping, which nothing here needs.
#ifndef RANDOM_MOVE_PLATFORM_RAW_WRITE_H_
#define RANDOM_MOVE_PLATFORM_RAW_WRITE_H_

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// The bytes written, or minus the errno of the failure.
inline long raw_write(int fd, const void* data, std::size_t length) {
#if defined(__linux__) && defined(__x86_64__)
  long result = SYS_write;
  // The kernel reads the bytes, so every store before this must be done:
  // "memory". It returns in rax and clobbers rcx and r11.
  __asm__ volatile("syscall"
                   : "+a"(result)
                   : "D"(static_cast<long>(fd)), "S"(data), "d"(length)
                   : "rcx", "r11", "memory");
  return result;
#else
  const long result = syscall(SYS_write, fd, data, length);
  return result < 0 ? -errno : result;
#endif
}

#endif  // RANDOM_MOVE_PLATFORM_RAW_WRITE_H_
