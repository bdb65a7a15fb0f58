// A synthetic guest for the runtime's tests: an Emulator of its own (with the host backends the
// test hands it) that the imports work on while the guest lives, an image laid out by the guest
// kit and booted as far as the runtime goes (image loaded, class imports bound as the boot
// binds them, classes registered), and helpers to send messages from a CpuState.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/guestkit/image_builder.h"

namespace test_support {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
using u32 = uint32_t;

// A guest function that answers with its mark in r0 and the receiver it got in r1.
template <u32 kMark>
uint64_t GuestMark(uint64_t r0r1, uint64_t, CpuState*) {
  return Pack(kMark, Lo(r0r1));
}

// A host handler that answers with its mark in r0 and the receiver it got in r1.
template <u32 kMark>
void HandlerMark(emu2::Emulator&, CpuState* cpu) {
  cpu->r[1] = cpu->r[0];
  cpu->r[0] = kMark;
}

// Where a test may place hand-made guest bytes: above the kit's image, below the heap.
constexpr u32 kScratch = 0x00400000;
// The stack top of the test CpuStates (inside the guest stack area, never touched otherwise).
constexpr u32 kStackTop = 0x06000000;
// The lr every send starts with; no function is registered there.
constexpr u32 kCallerLr = 0x00001000;

class Guest {
 public:
  explicit Guest(emu2::UIKitHost* uikit_host = nullptr, emu2::GLBackend* gl_backend = nullptr)
      : Guest(Config(uikit_host, gl_backend)) {}
  // With a configuration of the test's own (sandbox and resource roots, backends, audio host).
  explicit Guest(emu2::EmulatorConfig config)
      : emulator_(std::move(config)), previous_table_(armv7re::GlobalFunctionTable()) {
    emu2::SetBootedEmulator(&emulator_);
    armv7re::SetGlobalFunctionTable(&image_.functions());
    cpu_ = MakeCpu();
  }
  ~Guest() {
    emu2::SetBootedEmulator(nullptr);
    armv7re::SetGlobalFunctionTable(previous_table_);
  }
  Guest(const Guest&) = delete;
  Guest& operator=(const Guest&) = delete;

  // The boot's part up to class registration: loads the image, binds every class import
  // (except those named in `unbound`) to its emulated class, registers the guest's classes.
  void Boot(guestkit::BuiltImage built, std::set<std::string> unbound = {}) {
    built_.emplace(std::move(built));
    built_->Register(image_);
    image_.Bind(emulator_.mem());
    image_.Load();
    armv7re::BindClassImports(runtime());
    for (const armv7re::ClassImportEntry& e : armv7re::ClassImportTable)
      if (unbound.count(e.name) != 0) runtime().SetAlias(e.address, 0);
    runtime().RegisterImageClasses(emu2::ObjcLoadContext::ForImage(image_));
  }

  emu2::Emulator& emulator() { return emulator_; }
  emu2::ObjcRuntime& runtime() { return emulator_.objc_runtime(); }
  const guestkit::BuiltImage& image() const { return *built_; }
  uint8_t* mem() { return emulator_.mem(); }
  CpuState& cpu() { return cpu_; }

  CpuState MakeCpu() {
    CpuState cpu{};
    cpu.mem = emulator_.mem();
    cpu.r[13] = kStackTop;
    cpu.r[14] = kCallerLr;
    return cpu;
  }

  u32 Sel(std::string_view name) {
    return emu2::InternSelector(emulator_, name.data(), name.size());
  }
  u32 Class(std::string_view name) { return image().ClassAddress(name); }
  u32 Emulated(std::string_view name) { return runtime().GetOrCreateClass(name); }

  // A 16-byte object whose class word is `cls`.
  u32 NewObject(u32 cls) {
    const u32 object = emulator_.heap().Allocate(16);
    emu2::StoreU32(mem(), object, cls);
    return object;
  }

  uint64_t Send(u32 receiver, std::string_view selector, u32 r2 = 0, u32 r3 = 0) {
    return SendOn(cpu_, receiver, Sel(selector), r2, r3);
  }
  uint64_t SendOn(CpuState& cpu, u32 receiver, u32 sel, u32 r2 = 0, u32 r3 = 0) {
    cpu.r[14] = kCallerLr;
    return emu2::ObjcMsgSend(Pack(receiver, sel), Pack(r2, r3), &cpu);
  }
  // objc_msgSendSuper2 with an objc_super record {receiver, cls} made in scratch memory.
  uint64_t SendSuper(u32 receiver, u32 cls, std::string_view selector) {
    constexpr u32 kSuperRecord = kScratch + 0xF000;
    emu2::StoreU32(mem(), kSuperRecord, receiver);
    emu2::StoreU32(mem(), kSuperRecord + 4, cls);
    cpu_.r[14] = kCallerLr;
    return emu2::ObjcMsgSendSuper(Pack(kSuperRecord, Sel(selector)), Pack(0, 0), &cpu_);
  }
  uint64_t SendStret(u32 buffer, u32 receiver, std::string_view selector, u32 r3 = 0) {
    cpu_.r[14] = kCallerLr;
    return emu2::ObjcMsgSendStret(Pack(buffer, receiver), Pack(Sel(selector), r3), &cpu_);
  }

  // Every call queued on the emulator's pending-call list, taken off it in order.
  std::vector<emu2::PendingCall> TakePending() {
    std::vector<emu2::PendingCall> calls;
    emu2::PendingCall call;
    while (emulator_.pending_calls().TakeFront(&call)) calls.push_back(call);
    return calls;
  }

  // Hand-made guest bytes.
  void Words(u32 address, std::initializer_list<u32> words) {
    for (u32 w : words) {
      emu2::StoreU32(mem(), address, w);
      address += 4;
    }
  }
  void Text(u32 address, std::string_view text) {
    for (char c : text) mem()[address++] = static_cast<uint8_t>(c);
    mem()[address] = 0;
  }

 private:
  static emu2::EmulatorConfig Config(emu2::UIKitHost* uikit_host, emu2::GLBackend* gl_backend) {
    emu2::EmulatorConfig config;
    config.uikit_host = uikit_host;
    config.gl_backend = gl_backend;
    return config;
  }

  emu2::Emulator emulator_;
  armv7re::GuestImage image_;
  std::optional<guestkit::BuiltImage> built_;
  armv7re::FunctionTable* previous_table_;
  CpuState cpu_{};
};

}  // namespace test_support
