// The size of this machine's memory, which the doors compare a study's
// needs with before they start one.
#ifndef RANDOM_MOVE_PLATFORM_PHYSICAL_MEMORY_H_
#define RANDOM_MOVE_PLATFORM_PHYSICAL_MEMORY_H_

// The bytes of physical memory the system reports, or 0 when it reports
// none (a caller then refuses nothing for want of memory). Thread-safe.
double physical_memory_bytes();

#endif  // RANDOM_MOVE_PLATFORM_PHYSICAL_MEMORY_H_
