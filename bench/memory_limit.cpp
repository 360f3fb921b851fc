// The memory system's own limit on a walk that misses the caches: how many
// random cache lines a second the machine fetches from DRAM, on T threads
// each following K independent chains of lines (each line holds the index
// of its chain's next line, a random cyclic order of all lines of a buffer
// of -mib MiB on huge pages), so that, like the walk's points, each chain's
// next address is known only once its line has arrived. K chains a thread
// are K misses it may have in flight.
//
//   memory_limit [-mib M] [-threads T,...] [-chains K,...] [-steps S]
//                [-kinds read,write,pair]
//
// read   each step loads its chain's next line
// write  the same and adds 1 to a word of the line, so that every line is
//        written back when it leaves the caches (as the walk's counts are)
// pair   the same as read plus a plain addition to a word of a separate
//        array of a quarter of the size, the word of the line's first cell
//        were the line four 16-byte tables and the words their 4-byte
//        counts: two lines a step, as the walk's table and count
//
// Each line prints the lines a second over every thread (loads of chains;
// with pair, the second lines are not in the figure but in its "lines"
// figure) and the nanoseconds a step of one chain takes.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/parallel.h"

namespace {

struct alignas(64) line {
  uint32_t next;
  uint32_t count;
  uint32_t rest[14];
};
static_assert(sizeof(line) == 64);

std::vector<int64_t> numbers(const std::string& text) {
  std::vector<int64_t> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    out.push_back(std::atoll(text.substr(from, comma - from).c_str()));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    out.push_back(text.substr(from, comma - from));
    if (comma == std::string::npos) return out;
    from = comma + 1;
  }
}

void* huge_buffer(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

// K chains of one thread, `steps` steps each; returns a sum that keeps the
// loads.
template <int kKind>
uint64_t follow(line* lines, uint32_t* second, uint32_t* at, int k, int64_t steps) {
  for (int64_t s = 0; s < steps; ++s) {
    for (int c = 0; c < k; ++c) {
      line& l = lines[at[c]];
      if constexpr (kKind == 1) l.count += 1;
      if constexpr (kKind == 2) second[static_cast<std::size_t>(at[c]) * 4] += 1;
      at[c] = l.next;
    }
  }
  uint64_t sum = 0;
  for (int c = 0; c < k; ++c) sum += at[c];
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mib = 1600, steps = 1 << 20;
  std::vector<int64_t> threads_list = {1, 15}, chains = {1, 2, 4, 8, 16, 32, 64};
  std::vector<std::string> kinds = {"read", "write", "pair"};
  for (int a = 1; a + 1 < argc; a += 2) {
    const std::string key = argv[a], value = argv[a + 1];
    if (key == "-mib")
      mib = std::atoll(value.c_str());
    else if (key == "-steps")
      steps = std::atoll(value.c_str());
    else if (key == "-threads")
      threads_list = numbers(value);
    else if (key == "-chains")
      chains = numbers(value);
    else if (key == "-kinds")
      kinds = words(value);
    else {
      std::fprintf(stderr,
                   "usage: %s [-mib M] [-threads T,..] [-chains K,..] [-steps S] "
                   "[-kinds read,write,pair]\n",
                   argv[0]);
      return 2;
    }
  }
  const std::size_t n = static_cast<std::size_t>(mib) << 20 >> 6;
  auto* lines = static_cast<line*>(huge_buffer(n * 64));
  auto* second = static_cast<uint32_t*>(huge_buffer(n * 16));
  if (lines == nullptr || second == nullptr) return 1;
  // One random cycle through every line (Sattolo's shuffle).
  {
    std::vector<uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::mt19937_64 random(7);
    for (std::size_t i = n - 1; i > 0; --i) {
      const std::size_t j = random() % i;
      std::swap(order[i], order[j]);
    }
    for (std::size_t i = 0; i < n; ++i) lines[order[i]].next = order[(i + 1) % n];
    std::memset(second, 0, n * 16);
  }
  std::printf("%lld MiB, %zu lines\n", static_cast<long long>(mib), n);
  for (const std::string& kind : kinds) {
    for (const int64_t threads : threads_list) {
      for (const int64_t k : chains) {
        std::atomic<uint64_t> keep{0};
        const int64_t per_chain = std::max<int64_t>(1, steps / k);
        const auto begin = std::chrono::steady_clock::now();
        run_pieces(threads, threads, [&](int64_t t) {
          uint32_t at[256];
          for (int c = 0; c < k; ++c) {
            at[c] =
                static_cast<uint32_t>((static_cast<uint64_t>(t * k + c) * 0x9e3779b97f4a7c15u) % n);
          }
          const int kk = static_cast<int>(k);
          keep += kind == "read"    ? follow<0>(lines, second, at, kk, per_chain)
                  : kind == "write" ? follow<1>(lines, second, at, kk, per_chain)
                                    : follow<2>(lines, second, at, kk, per_chain);
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double total = static_cast<double>(threads * k * per_chain);
        std::printf(
            "%-5s threads %2lld chains %3lld: %.3g lines/s (%.3g lines/s with the second), "
            "%.1f ns a step of a chain\n",
            kind.c_str(), static_cast<long long>(threads), static_cast<long long>(k),
            total / seconds, total / seconds * (kind == "pair" ? 2 : 1),
            seconds / static_cast<double>(per_chain) * 1e9);
        std::fflush(stdout);
        if (keep.load() == 1) std::printf(" ");
      }
    }
  }
  return 0;
}
