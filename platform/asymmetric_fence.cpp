// The heavy side of the asymmetric fence: membarrier's private expedited
// command interrupts every CPU that runs a thread of this process and has it
// pass a full barrier; a thread not running passed one when it was switched
// out.
#include "platform/asymmetric_fence.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace asymmetric_fence_detail {
std::atomic<bool> heavy_side_ready{false};
}

namespace {

long membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

}  // namespace

bool enable_asymmetric_fence() {
  using asymmetric_fence_detail::heavy_side_ready;
  if (heavy_side_ready.load()) return true;
  const long supported = membarrier(MEMBARRIER_CMD_QUERY);
  if (supported < 0 || (supported & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) return false;
  if (membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0) return false;
  heavy_side_ready.store(true);
  return true;
}

void heavy_fence() {
  // Unregistered, both sides' sequentially consistent accesses order
  // themselves; registered, the command cannot fail.
  if (asymmetric_fence_detail::heavy_side_ready.load()) {
    membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
  }
}
