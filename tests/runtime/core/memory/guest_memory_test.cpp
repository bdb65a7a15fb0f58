#include "runtime/core/memory/guest_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

using emu2::GuestCString;
using emu2::GuestRangeFits;
using emu2::GuestRoomFrom;
using emu2::GuestStrlen;
using emu2::LoadU32;

constexpr uint32_t kTop = 0xFFFFFFFFu;

TEST(GuestMemoryBounds, RoomAndRangeStopAtTheEndOfGuestMemory) {
  EXPECT_EQ(GuestRoomFrom(0), emu2::kGuestMemorySize);
  EXPECT_EQ(GuestRoomFrom(kTop), 1u);

  struct Case {
    uint32_t address;
    uint64_t size;
    bool fits;
  };
  const Case cases[] = {
      {0, emu2::kGuestMemorySize, true},  // the whole of guest memory
      {1, emu2::kGuestMemorySize, false},
      {0xFFFFFFFCu, 4, true},   // the last word
      {0xFFFFFFFDu, 4, false},  // a word that would wrap
      {kTop, 1, true},
      {kTop, 0, true},
      {0x10000, 0xFFFFFFFFull, false},  // a size near 4 GiB never wraps the sum
  };
  for (const Case& c : cases)
    EXPECT_EQ(GuestRangeFits(c.address, c.size), c.fits) << std::hex << c.address << " " << c.size;
}

class GuestMemoryTextTest : public ::testing::Test {
 protected:
  emu2::GuestMemoryReservation reservation_;
  uint8_t* mem_ = reservation_.base();
};

// Any access of up to 16 bytes that starts in guest memory stays in the reservation: the bytes
// past the end come from the guard tail, which reads as zeros.
TEST_F(GuestMemoryTextTest, AccessesAtTheTopReadTheGuardTailAsZeros) {
  emu2::StoreU32(mem_, 0xFFFFFFFCu, 0x11223344u);
  EXPECT_EQ(LoadU32(mem_, 0xFFFFFFFCu), 0x11223344u);
  const struct {
    uint32_t address;
    uint32_t word;
  } cases[] = {{0xFFFFFFFDu, 0x00112233u}, {0xFFFFFFFEu, 0x00001122u}, {kTop, 0x00000011u}};
  for (const auto& c : cases) EXPECT_EQ(LoadU32(mem_, c.address), c.word) << std::hex << c.address;
  EXPECT_EQ((emu2::LoadGuest<std::array<uint32_t, 4>>(mem_, kTop)[3]), 0u);
  mem_[0] = 0x77;  // the first page is not what a word at the top continues into
  EXPECT_EQ(LoadU32(mem_, kTop), 0x11u);
  emu2::StoreU32(mem_, 0x1000, 7);
  EXPECT_EQ(LoadU32(mem_, 0x1000), 7u);
}

TEST_F(GuestMemoryTextTest, RangeHelpersStopAtTheEndAndReadZerosPastIt) {
  std::memcpy(mem_ + 0xFFFFFFFDu, "abc", 3);
  mem_[0] = 'x';
  uint8_t out[6];
  std::memset(out, 0xEE, sizeof out);
  emu2::CopyFromGuest(mem_, 0xFFFFFFFDu, out, sizeof out);
  const uint8_t expected[6] = {'a', 'b', 'c', 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);

  std::memcpy(mem_ + 0x3000, "abc\0\0\0", 6);
  EXPECT_EQ(emu2::CompareGuest(mem_, 0xFFFFFFFDu, 0x3000, 6), 0);
  mem_[0x3004] = 1;
  EXPECT_EQ(emu2::CompareGuest(mem_, 0xFFFFFFFDu, 0x3000, 6), -1);
  EXPECT_EQ(emu2::CompareGuest(mem_, 0x3000, 0xFFFFFFFDu, 6), 1);
}

TEST_F(GuestMemoryTextTest, TextEndsAtItsNulItsLimitOrTheEndOfGuestMemory) {
  std::memcpy(mem_ + 0x2000, "hello", 6);
  EXPECT_EQ(GuestStrlen(mem_, 0x2000), 5u);
  EXPECT_EQ(GuestStrlen(mem_, 0x2000, 3), 3u);
  EXPECT_EQ(GuestStrlen(mem_, 0x2000, 0), 0u);
  EXPECT_EQ(GuestCString(mem_, 0x2000), "hello");
  EXPECT_EQ(GuestCString(mem_, 0x2000, 4), "hell");
  EXPECT_EQ(GuestCString(mem_, 0x2000).data(), reinterpret_cast<const char*>(mem_ + 0x2000));

  // The last three bytes without a NUL: the text stops at the end, not in the first page.
  std::memcpy(mem_ + 0xFFFFFFFDu, "abc", 3);
  mem_[0] = 'x';
  EXPECT_EQ(GuestStrlen(mem_, 0xFFFFFFFDu), 3u);
  EXPECT_EQ(GuestCString(mem_, 0xFFFFFFFDu), "abc");
  EXPECT_EQ(GuestCString(mem_, kTop), "c");
}

}  // namespace
