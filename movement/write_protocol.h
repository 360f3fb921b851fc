// The walk's write protocol: each trajectory line goes to its file in one
// write() as the move is taken, and an abort from any thread leaves every
// file with whole lines only. A write is announced by its thread's count of
// writes begun and ended (odd while one is in flight); a cut write (short,
// interrupted, failed) is finished, or what part of it got out is taken
// back; and the abort raises a flag, then waits until every write in
// flight has ended before the process goes.
//
// A walker stores its count, then loads the flag: the asymmetric fence
// (platform/asymmetric_fence.h) orders the two at the cost of a compiler
// barrier for the walker and a membarrier for the abort, so that either the
// abort sees the odd count or the walker sees the flag and parks before its
// write. A move pays two plain stores and a load, on lines no other thread
// writes.
//
// Thread-safety: one write_protocol serves every thread of a walk; each
// thread writes through its own sequence (own_sequence()), and stop_writes
// may be called from any one thread. The write call is a template
// parameter, so that a test can stand in for the system call (and stall a
// write) at no cost per move to the walk.
#ifndef RANDOM_MOVE_MOVEMENT_WRITE_PROTOCOL_H_
#define RANDOM_MOVE_MOVEMENT_WRITE_PROTOCOL_H_

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/asymmetric_fence.h"
#include "platform/raw_write.h"

// The write call of the walk: the system call itself, inline. A stand-in
// has the same form: the bytes written, or minus the errno of a failure.
struct system_write {
  long operator()(int fd, const char* data, std::size_t length) const {
    return raw_write(fd, data, length);
  }
};

class write_protocol {
 public:
  // A thread's count of writes begun and ended, alone on its cache line.
  struct alignas(64) sequence {
    std::atomic<uint64_t> count{0};
  };
  // The threads the abort waits on; a thread past them writes unwatched.
  static constexpr int kMaxWriters = 1 << 12;

  // The calling thread's sequence, taken at its first call.
  sequence& own_sequence();

  // Writes the line of `length` bytes to `fd` at the end of a file of
  // *file_size bytes that only this thread writes, and adds the bytes that
  // stay to *file_size. A write the call cuts is finished; if that fails,
  // the part that got out is taken back, so that the file keeps whole
  // lines. Returns 0 or the errno of the failure. After stop_writes has
  // begun, the thread parks before the write and never returns.
  template <class Write = system_write>
  int write_line(sequence& own, int fd, const char* line, std::size_t length, off_t* file_size,
                 const Write& write = Write{});

  // The abort's part: from now on no write begins, and the call returns
  // when every write in flight has ended, or after `bound` (a write that
  // never returns, to a FIFO nobody reads, must not hold the abort back for
  // good). `between_looks` runs while a write is awaited; the default
  // yields the processor.
  void stop_writes(std::chrono::nanoseconds bound);
  template <class Look>
  void stop_writes(std::chrono::nanoseconds bound, const Look& between_looks);

 private:
  [[noreturn]] void park(sequence& own, uint64_t begun);
  // The rest of a cut write, or taking it back: 0 or the errno.
  static int finish_write(int fd, const char* line, std::size_t length, long written,
                          off_t* file_size);

  sequence sequences_[kMaxWriters];
  sequence overflow_;  // for threads past kMaxWriters; stop_writes does not wait on it
  std::atomic<int> writers_{0};
  std::atomic<bool> stopping_{false};
};

template <class Write>
inline int write_protocol::write_line(sequence& own, int fd, const char* line, std::size_t length,
                                      off_t* file_size, const Write& write) {
  // Only this thread stores the count, so a relaxed load reads its own value.
  const uint64_t begun = own.count.load(std::memory_order_relaxed) + 1;
  store_before_loads(own.count, begun);
  if (stopping_.load()) [[unlikely]] {
    park(own, begun);
  }
  const long written = write(fd, line, length);
  int error = 0;
  if (written == static_cast<long>(length)) [[likely]] {
    *file_size += static_cast<off_t>(length);
  } else {
    error = finish_write(fd, line, length, written, file_size);
  }
  own.count.store(begun + 1, std::memory_order_release);
  return error;
}

template <class Look>
void write_protocol::stop_writes(std::chrono::nanoseconds bound, const Look& between_looks) {
  stopping_.store(true);
  heavy_fence();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  const int registered = writers_.load();
  const int n = registered < kMaxWriters ? registered : kMaxWriters;
  for (int k = 0; k < n; ++k) {
    const uint64_t seen = sequences_[k].count.load();
    if (seen % 2 == 0) continue;
    while (sequences_[k].count.load() == seen && std::chrono::steady_clock::now() < deadline) {
      between_looks();
    }
  }
}

#endif  // RANDOM_MOVE_MOVEMENT_WRITE_PROTOCOL_H_
