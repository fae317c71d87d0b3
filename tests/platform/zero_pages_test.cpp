// Zeroed page blocks: sizes on both sides of the huge-page alignment come zeroed, and a
// block mapped in for a whole write keeps what it holds and takes the write.
#include "platform/zero_pages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace kirto::platform {
namespace {

TEST(ZeroPagesTest, BlocksComeZeroedAndKeepTheirContentsThroughAWholeWritePreparation) {
  const size_t sizes[] = {2, 4096, 128 * 1024, 1024 * 640 * 4, 2 * 1024 * 1024, 2 * 1024 * 1024 + 12, 1024 * 1024 * 4};
  for (size_t bytes : sizes) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(AllocateZeroPages(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[bytes / 2], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    p[bytes / 3] = 7;
    PrepareWholeWrite(p, bytes);
    EXPECT_EQ(p[bytes / 3], 7);
    EXPECT_EQ(p[bytes - 1], 0);
    std::vector<unsigned char> picture(bytes, 0x5A);
    std::memcpy(p, picture.data(), bytes);
    EXPECT_EQ(std::memcmp(p, picture.data(), bytes), 0);
    FreeZeroPages(p, bytes);
  }
  PrepareWholeWrite(nullptr, 1 << 22);
}

}  // namespace
}  // namespace kirto::platform
