// The cold parts of the walk's write protocol: taking a thread's sequence,
// finishing or taking back a cut write, parking a writer that comes after
// the abort, and the abort's wait with the processor yielded between looks.
#include "movement/write_protocol.h"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/write_all.h"

write_protocol::sequence& write_protocol::own_sequence() {
  // Cached for the protocol the thread last asked; a walk has one.
  thread_local write_protocol* owner = nullptr;
  thread_local sequence* own = nullptr;
  if (owner != this) {
    const int k = writers_.fetch_add(1);
    own = k < kMaxWriters ? &sequences_[k] : &overflow_;
    owner = this;
  }
  return *own;
}

[[gnu::noinline, gnu::cold]] int write_protocol::finish_write(int fd, const char* line,
                                                              std::size_t length, long written,
                                                              off_t* file_size) {
  int error = 0;
  if (written >= 0) {
    error =
        write_all(fd, std::string_view(line + written, length - static_cast<std::size_t>(written)));
  } else if (written == -EINTR) {
    error = write_all(fd, std::string_view(line, length));
  } else {
    error = static_cast<int>(-written);
  }
  if (error != 0) {
    (void)ftruncate(fd, *file_size);
  } else {
    *file_size += static_cast<off_t>(length);
  }
  return error;
}

// The abort ends the process; until then the writer waits, its count even
// so that the abort does not wait on it.
[[gnu::noinline, gnu::cold]] void write_protocol::park(sequence& own, uint64_t begun) {
  own.count.store(begun + 1, std::memory_order_release);
  for (;;) pause();
}

void write_protocol::stop_writes(std::chrono::nanoseconds bound) {
  stop_writes(bound, [] { sched_yield(); });
}
