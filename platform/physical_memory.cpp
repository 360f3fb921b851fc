// Physical memory from sysconf: pages times the page size, as a double since
// their product may pass what a long holds on a 32-bit system.
#include "platform/physical_memory.h"

#include <unistd.h>

double physical_memory_bytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}
