/*
 * Checks the typed guest pointer at compile time and at run time. Raw integers, host pointers and
 * unrelated pointee types never convert to or from it, while adding const and going to void stay
 * implicit. A const pointee removes Store entirely. The runtime tests reserve guest memory and go
 * through Load, Store and At, including a pointer stored inside guest memory and address
 * wraparound. They also cover C strings and string objects bounded by a NUL, a limit, a null
 * address or the top of the 32-bit address space.
 */
#include "runtime/guestkit/guest_ptr.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "runtime/core/memory/guest_memory.h"

namespace {

using guestkit::GuestPtr;

// Host and guest addresses do not mix without saying so.
static_assert(!std::is_convertible_v<uint32_t, GuestPtr<int>>);
static_assert(!std::is_convertible_v<GuestPtr<int>, uint32_t>);
static_assert(!std::is_constructible_v<GuestPtr<int>, int*>);
static_assert(!std::is_constructible_v<int*, GuestPtr<int>>);
static_assert(!std::is_convertible_v<GuestPtr<int>, GuestPtr<float>>);
// Like host pointers, adding const and going to void are implicit; the reverse is not.
static_assert(std::is_convertible_v<GuestPtr<int>, GuestPtr<const int>>);
static_assert(std::is_convertible_v<GuestPtr<int>, GuestPtr<const void>>);
static_assert(!std::is_convertible_v<GuestPtr<const int>, GuestPtr<int>>);
static_assert(!std::is_convertible_v<GuestPtr<void>, GuestPtr<int>>);

// Storable holds only when Store(mem, value) is well-formed, so a const pointee fails to compile
// rather than failing at run time.
template <typename P>
concept Storable = requires(P p, uint8_t* mem) {
  p.Store(mem, {});
};
static_assert(Storable<GuestPtr<uint32_t>>);
static_assert(!Storable<GuestPtr<const uint32_t>>);

class GuestPtrTest : public testing::Test {
 protected:
  emu2::GuestMemoryReservation memory_;
  uint8_t* mem() { return memory_.base(); }
};

TEST_F(GuestPtrTest, LoadsAndStoresValuesAndStoredGuestPointers) {
  const GuestPtr<GuestPtr<uint32_t>> slot(0x00200001);  // unaligned, as guest data may be
  const GuestPtr<uint32_t> target(0x00300000);
  // The slot now holds the target's 32-bit guest address, so a raw LoadU32 at the unaligned slot
  // reads 0x00300000, and a double Load follows it to the stored word.
  slot.Store(mem(), target);
  target.Store(mem(), 0xDEADBEEF);
  EXPECT_EQ(emu2::LoadU32(mem(), 0x00200001), 0x00300000u);
  EXPECT_EQ(slot.Load(mem()).Load(mem()), 0xDEADBEEFu);
  // At takes a byte offset: target + 2 is the upper half of the little-endian 0xDEADBEEF, which is
  // 0xDEAD.
  EXPECT_EQ(target.At<uint16_t>(2).Load(mem()), 0xDEADu);
  // 0xFFFFFFFC plus 8 bytes is 0x100000004, which wraps to 4.
  EXPECT_EQ(GuestPtr<int>(0xFFFFFFFC).At(8).address(), 4u) << "guest address arithmetic wraps";
}

TEST_F(GuestPtrTest, CStringsStopAtTheNulTheLimitOrTheEndOfGuestMemory) {
  ASSERT_TRUE(guestkit::WriteCString(mem(), GuestPtr<char>(0x00200000), "hello"));
  std::memcpy(mem() + 0xFFFFFFFC, "abcd", 4);  // no NUL before the end of the address space
  struct Case {
    uint32_t address;
    size_t max;
    std::string expected;
  };
  // 0x00200005 is hello's NUL, so it reads empty; a limit of 3 cuts hello to hel; 0xFFFFFFFF is
  // the last byte, so only d comes back.
  const Case cases[] = {
      {0x00200000, guestkit::kMaxGuestCString, "hello"},
      {0x00200000, 3, "hel"},
      {0x00200005, guestkit::kMaxGuestCString, ""},
      {0, guestkit::kMaxGuestCString, ""},
      {0xFFFFFFFC, guestkit::kMaxGuestCString, "abcd"},
      {0xFFFFFFFF, guestkit::kMaxGuestCString, "d"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(guestkit::ReadCString(mem(), GuestPtr<const char>(c.address), c.max), c.expected)
        << std::hex << c.address;

  EXPECT_FALSE(guestkit::WriteCString(mem(), GuestPtr<char>(0), "x"));
  EXPECT_FALSE(guestkit::WriteCString(mem(), GuestPtr<char>(0xFFFFFFFE), "ab")) << "needs 3 bytes";
  // One character and its NUL fit exactly in 0xFFFFFFFE and 0xFFFFFFFF, and the NUL lands in the
  // last byte, checked next.
  EXPECT_TRUE(guestkit::WriteCString(mem(), GuestPtr<char>(0xFFFFFFFE), "a"));
  EXPECT_EQ(mem()[0xFFFFFFFF], 0);
}

TEST_F(GuestPtrTest, StringObjectsWithoutTextReadAsNone) {
  guestkit::WriteCString(mem(), GuestPtr<char>(0x00300000), "text");
  // The third word points at the text and the fourth holds its length, 4.
  const uint32_t with_text[4] = {0x0023B541, 0x7C8, 0x00300000, 4};
  // The same object with a zero text pointer reads as nullopt, not as an empty string.
  const uint32_t without_text[4] = {0x0023B541, 0x7C8, 0, 4};
  std::memcpy(mem() + 0x00200000, with_text, 16);
  std::memcpy(mem() + 0x00200010, without_text, 16);
  EXPECT_EQ(guestkit::ReadStringObject(mem(), GuestPtr<const void>(0x00200000)), "text");
  EXPECT_EQ(guestkit::ReadStringObject(mem(), GuestPtr<const void>(0x00200010)), std::nullopt);
  EXPECT_EQ(guestkit::ReadStringObject(mem(), GuestPtr<const void>(0)), std::nullopt);
  // An object at 0, or one starting eight bytes below the end of the 32-bit space, also reads as
  // nullopt.
  EXPECT_EQ(guestkit::ReadStringObject(mem(), GuestPtr<const void>(0xFFFFFFF8)), std::nullopt);
}

}  // namespace
