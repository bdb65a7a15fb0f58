// A synthetic guest with the value, collection and device families registered (groups 1 to 4,
// 12 and 14), constant strings in its image, and helpers that send messages with stack
// arguments and read results of every width back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/guestkit/image_builder.h"
#include "tests/support/synthetic_guest.h"

namespace value_test {

using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
using u32 = uint32_t;

// The constant strings of the test image.
inline const char* const kConstantTexts[] = {"hello", "lo", "key", "dir"};

// Registers the groups these families belong to, as the set-up does.
inline void RegisterValueGroups(emu2::ObjcRuntime& runtime) {
  emu2::RegisterFoundationCoreHandlers(runtime);
  emu2::RegisterStringHandlers(runtime);
  emu2::RegisterNumberValueDateHandlers(runtime);
  emu2::RegisterCollectionHandlers(runtime);
  emu2::RegisterSystemServicesGroupHandlers(runtime);
  emu2::RegisterDeviceIdentityGroupHandlers(runtime);
}

class ValueTest : public testing::Test {
 protected:
  ValueTest() {
    RegisterValueGroups(g_.runtime());
    guestkit::ImageBuilder b;
    for (const char* text : kConstantTexts) b.AddConstantString(text);
    g_.Boot(b.Build());
  }

  uint8_t* mem() { return g_.mem(); }
  emu2::Emulator& emulator() { return g_.emulator(); }
  u32 Word(u32 address) { return emu2::LoadU32(mem(), address); }
  u32 Cls(std::string_view name) { return g_.Emulated(name); }
  u32 Constant(std::string_view text) { return g_.image().ConstantStringAddress(text); }

  // Guest bytes in the heap: the text and a NUL.
  u32 Bytes(std::string_view text) {
    const u32 at = emulator().heap().Allocate(static_cast<u32>(text.size()) + 1);
    std::memcpy(mem() + at, text.data(), text.size());
    mem()[at + text.size()] = 0;
    return at;
  }
  // A fresh emulated NSString.
  u32 Str(std::string_view text) { return emu2::NewGuestString(emulator(), text); }

  // The text of a string object as its words say: `length` bytes at the text pointer.
  std::string TextOf(u32 object) {
    const u32 text = Word(object + 8);
    if (text == 0) return "<no text>";
    return std::string(reinterpret_cast<const char*>(mem()) + text, Word(object + 12));
  }

  // objc_msgSend with r2, r3 and then `stack` words at the stack pointer; both result words.
  uint64_t Send64(u32 receiver, std::string_view selector, u32 r2 = 0, u32 r3 = 0,
                  const std::vector<u32>& stack = {}) {
    g_.cpu().r[13] = test_support::kStackTop;
    u32 at = test_support::kStackTop;
    for (u32 w : stack) {
      emu2::StoreU32(mem(), at, w);
      at += 4;
    }
    return g_.Send(receiver, selector, r2, r3);
  }
  u32 Send(u32 receiver, std::string_view selector, u32 r2 = 0, u32 r3 = 0,
           const std::vector<u32>& stack = {}) {
    return Lo(Send64(receiver, selector, r2, r3, stack));
  }
  double SendDouble(u32 receiver, std::string_view selector, u32 r2 = 0, u32 r3 = 0) {
    const uint64_t bits = Send64(receiver, selector, r2, r3);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  float SendFloat(u32 receiver, std::string_view selector) {
    const u32 bits = Send(receiver, selector);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A struct-returning send with one argument; the two result words {location, length}.
  std::pair<u32, u32> SendRange(u32 receiver, std::string_view selector, u32 arg) {
    const u32 buffer = test_support::kScratch;
    g_.Words(buffer, {0xDEADBEEF, 0xDEADBEEF});
    g_.SendStret(buffer, receiver, selector, arg);
    return {Word(buffer), Word(buffer + 4)};
  }

  // The guest's fast-enumeration loop over a collection with a buffer of `batch` words: every
  // element in the order handed out, and the number of batches. The mutation word must not
  // change during the loop.
  struct Enumerated {
    std::vector<u32> elements;
    u32 batches = 0;
  };
  Enumerated Enumerate(u32 collection, u32 batch) {
    const u32 state = test_support::kScratch + 0x200;
    const u32 buffer = test_support::kScratch + 0x400;
    for (u32 i = 0; i < 8; ++i) emu2::StoreU32(mem(), state + 4 * i, 0);
    Enumerated out;
    u32 mutations = 0;
    while (true) {
      const u32 n =
          Send(collection, "countByEnumeratingWithState:objects:count:", state, buffer, {batch});
      if (n == 0) break;
      EXPECT_LE(n, batch);
      const u32 items = Word(state + 4);
      const u32 mutations_ptr = Word(state + 8);
      EXPECT_NE(mutations_ptr, 0u);
      if (out.batches == 0) mutations = Word(mutations_ptr);
      EXPECT_EQ(Word(mutations_ptr), mutations);
      for (u32 i = 0; i < n; ++i) out.elements.push_back(Word(items + 4 * i));
      if (++out.batches > 100000) break;
    }
    return out;
  }

  static std::pair<u32, u32> DoubleWords(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return {static_cast<u32>(bits), static_cast<u32>(bits >> 32)};
  }

  test_support::Guest g_;
};

}  // namespace value_test
