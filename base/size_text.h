// A number of bytes as a person reads it, in the one form every message of
// ours uses, programs and bindings alike: "512 bytes", "1.5 KiB", "8.0 GiB".
#ifndef RANDOM_MOVE_BASE_SIZE_TEXT_H_
#define RANDOM_MOVE_BASE_SIZE_TEXT_H_

#include <string>

// Bytes below 1024 as a whole number, larger sizes in the largest binary
// unit (KiB, MiB, GiB, TiB, PiB, EiB) that leaves at least 1, to one
// decimal. `bytes` is a double because the sizes it names are products of
// counts that may pass 2^63. Thread-safe.
std::string size_text(double bytes);

#endif  // RANDOM_MOVE_BASE_SIZE_TEXT_H_
