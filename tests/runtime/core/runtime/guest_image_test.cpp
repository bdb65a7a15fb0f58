/*
 * Tests GuestImage, which keeps a list of registered sections and copies them into guest memory.
 * Bind sets the memory base once, and Load copies every section registered so far. A section
 * registered after Load is copied at once. Where sections overlap, the later one wins. A
 * zero-length section copies nothing, and a section running past the end of guest memory is cut
 * and logged. The process-wide Global image receives RegisterGuestSection and
 * RegisterGuestFunction.
 */
#include "runtime/core/runtime/guest_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_thread.h"

namespace {

using armv7re::GuestImage;

// Distinct byte values make it visible which section's bytes landed where.
const uint8_t kCode[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
const uint8_t kData[] = {0xAA, 0xBB, 0xCC, 0xDD};

class GuestImageTest : public testing::Test {
 protected:
  // Compares n bytes at a guest address with the expected bytes.
  bool Holds(uint32_t address, const uint8_t* bytes, size_t n) {
    return std::memcmp(memory_.base() + address, bytes, n) == 0;
  }
  // A fresh reservation reads as zero, so this tells whether anything was copied there.
  bool Zero(uint32_t address, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (memory_.base()[address + i] != 0) return false;
    return true;
  }

  emu2::GuestMemoryReservation memory_;
  GuestImage image_;
};

TEST_F(GuestImageTest, SectionsRegisteredBeforeLoadAppearOnlyAtLoad) {
  image_.RegisterSection(0x00010000, kCode, sizeof kCode, "__TEXT", "__text");
  EXPECT_TRUE(image_.Bind(memory_.base()));
  EXPECT_TRUE(Zero(0x00010000, sizeof kCode)) << "bind alone copies nothing";
  EXPECT_TRUE(image_.Load());
  EXPECT_TRUE(Holds(0x00010000, kCode, sizeof kCode));
  EXPECT_TRUE(image_.loaded());
}

TEST_F(GuestImageTest, SectionsRegisteredAfterLoadAppearAtOnce) {
  image_.Bind(memory_.base());
  image_.Load();
  // No second Load is needed for a section added after the first.
  image_.RegisterSection(0x00200000, kData, sizeof kData, "__DATA", "__const");
  EXPECT_TRUE(Holds(0x00200000, kData, sizeof kData));
}

TEST_F(GuestImageTest, LaterSectionsOverwriteEarlierOnesWhereTheyOverlap) {
  image_.RegisterSection(0x00010000, kCode, sizeof kCode, "__TEXT", "__text");
  image_.RegisterSection(0x00010002, kData, sizeof kData, "__TEXT", "__text");
  image_.Bind(memory_.base());
  image_.Load();
  // Traced: kCode spans 0x10000..0x10007 and kData covers 0x10002..0x10005, so bytes 2 to 5 are
  // replaced and the rest are kept.
  const uint8_t expected[] = {0x11, 0x22, 0xAA, 0xBB, 0xCC, 0xDD, 0x77, 0x88};
  EXPECT_TRUE(Holds(0x00010000, expected, sizeof expected));
}

TEST_F(GuestImageTest, ListsEverySectionInOrderIncludingEmptyAndUnnamedOnes) {
  image_.RegisterSection(0x00010000, kCode, sizeof kCode, "__TEXT", "__text");
  image_.RegisterSection(0x00220000, kData, 0, "__DATA", "__mod_init_func");
  // Null names are listed as empty strings.
  image_.RegisterSection(0x00230000, kData, sizeof kData, nullptr, nullptr);
  image_.Bind(memory_.base());
  image_.Load();
  // Added after Load and still listed, giving four sections in registration order.
  image_.RegisterSection(0x00240000, kData, 0, "__DATA", "__objc_classlist");

  const auto sections = image_.sections();
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].segment, "__TEXT");
  EXPECT_EQ(sections[0].section, "__text");
  EXPECT_EQ(sections[0].length, sizeof kCode);
  EXPECT_EQ(sections[1].section, "__mod_init_func");
  EXPECT_EQ(sections[1].address, 0x00220000u);
  EXPECT_EQ(sections[1].length, 0u);
  EXPECT_EQ(sections[2].segment, "");
  EXPECT_EQ(sections[2].section, "");
  EXPECT_EQ(sections[3].section, "__objc_classlist");
  EXPECT_TRUE(Zero(0x00220000, 16)) << "a zero-length section copies nothing";
  EXPECT_TRUE(Zero(0x00240000, 16));
}

TEST_F(GuestImageTest, LoadBeforeBindCopiesNothingAndKeepsTheSections) {
  image_.RegisterSection(0x00010000, kCode, sizeof kCode, "__TEXT", "__text");
  // Capturing stderr keeps the failure log out of the test output; its text is not checked.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(image_.Load());
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(image_.loaded());
  image_.Bind(memory_.base());
  // A second Bind is refused, and the base from the first stays.
  EXPECT_FALSE(image_.Bind(nullptr)) << "the first bind stays";
  EXPECT_EQ(image_.memory_base(), memory_.base());
  // The section registered before the failed Load is still there and is copied now.
  EXPECT_TRUE(image_.Load());
  EXPECT_TRUE(Holds(0x00010000, kCode, sizeof kCode));
}

TEST_F(GuestImageTest, SectionReachingPastGuestMemoryIsCutAtItsEnd) {
  image_.Bind(memory_.base());
  image_.Load();
  testing::internal::CaptureStderr();
  // 0xFFFFFFFC leaves 4 bytes before the end of the 32-bit space, so the 8-byte section is cut to
  // 4 and its recorded length is 4.
  image_.RegisterSection(0xFFFFFFFC, kCode, sizeof kCode, "__DATA", "__data");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[E] armv7re: section"), std::string::npos);
  EXPECT_TRUE(Holds(0xFFFFFFFC, kCode, 4));
  EXPECT_EQ(image_.sections().back().length, 4u);
}

TEST(GlobalGuestImage, RegistrationGoesToTheProcessImage) {
  GuestImage& image = GuestImage::Global();
  EXPECT_EQ(&image, &GuestImage::Global());
  // The global image is shared by the whole process, so the count is checked relative to its value
  // before.
  const size_t before = image.section_count();
  armv7re::RegisterGuestSection(0x00238000, kData, 0, "__DATA", "__test");
  EXPECT_EQ(image.section_count(), before + 1);

  armv7re::RegisterGuestFunction(
      0x00FEDC01, [](uint64_t, uint64_t, armv7re::CpuState*) { return uint64_t{42}; });
  // The function was registered with the low address bit set and must be found at the address with
  // that bit clear.
  EXPECT_NE(image.functions().Find(0x00FEDC00), nullptr);
}

}  // namespace
