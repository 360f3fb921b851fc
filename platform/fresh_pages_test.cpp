// Handing back part of a block of fresh pages: the whole pages inside the
// range go (and read as zero), the pages it only partly covers stay.
#include "platform/fresh_pages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FreshPages, ReleaseDropsOnlyTheWholePagesInside) {
  constexpr std::size_t kPage = 4096;
  for (const std::size_t bytes : {std::size_t{6} * kPage, std::size_t{3} << 20}) {
    auto* memory = static_cast<unsigned char*>(fresh_pages_allocate(bytes));
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 0xab, bytes);
    // From inside page 0 to inside page 4: pages 1 to 3 go.
    fresh_pages_release(memory + 100, 4 * kPage + 10 - 100);
    for (std::size_t page = 0; page < 6; ++page) {
      const unsigned char expected = page >= 1 && page <= 3 ? 0 : 0xab;
      EXPECT_EQ(memory[page * kPage], expected) << page;
      EXPECT_EQ(memory[page * kPage + kPage - 1], expected) << page;
    }
    // A range inside one page, and an empty one, drop nothing.
    fresh_pages_release(memory + 5 * kPage + 1, kPage - 2);
    fresh_pages_release(memory, 0);
    EXPECT_EQ(memory[5 * kPage + 7], 0xab);
    EXPECT_EQ(memory[0], 0xab);
    fresh_pages_free(memory, bytes);
  }
}

}  // namespace
