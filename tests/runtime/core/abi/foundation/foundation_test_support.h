// A private Emulator with the root-object, thread and lock handlers registered, a message-send
// helper, and a small synthetic guest loaded into its memory:
//   NsoPlain   : NSObject, 8-byte instances, no methods of its own
//   NsoLarge   : NSObject, 200-byte instances
//   NsoHuge    : NSObject, 5000-byte instances (beyond the heap's zero-filled small blocks)
//   NsoInit    : NSObject, an `init` of its own that marks the object (to show `new` skips it)
//   NsoWorker  : NSObject, `run` (a guest method for a detached thread)
//   NsoGuestLock : NSLock, nothing of its own (allocated by NSObject's `alloc`: the guest has no
//                  NSLock metaclass import)
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/guestkit/image_builder.h"

namespace nso_test {

using armv7re::CpuState;
using u32 = uint32_t;

constexpr u32 kInitMark = 0x494E4954;  // written by NsoInit's own `init`

// The guest method `run` of NsoWorker; set by the test that uses it.
inline armv7re::HostFunction g_worker_run = nullptr;

inline uint64_t NsoInitInit(uint64_t r0r1, uint64_t, CpuState* cpu) {
  emu2::StoreU32(cpu->mem, armv7re::Lo(r0r1) + 4, kInitMark);
  return r0r1;
}

inline uint64_t NsoWorkerRun(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  return g_worker_run ? g_worker_run(r0r1, r2r3, cpu) : 0;
}

inline guestkit::BuiltImage MakeTestImage() {
  using guestkit::ClassRef;
  guestkit::ImageBuilder b;
  b.AddClass("NsoPlain", ClassRef::Import("NSObject")).Ivar("_a", 4);
  b.AddClass("NsoLarge", ClassRef::Import("NSObject")).InstanceSize(200);
  b.AddClass("NsoHuge", ClassRef::Import("NSObject")).InstanceSize(5000);
  b.AddClass("NsoInit", ClassRef::Import("NSObject"))
      .Ivar("_mark", 4)
      .InstanceMethod("init", &NsoInitInit);
  b.AddClass("NsoWorker", ClassRef::Import("NSObject")).InstanceMethod("run", &NsoWorkerRun);
  b.AddClass("NsoGuestLock", ClassRef::Import("NSLock"));
  return b.Build();
}

class FoundationTest : public testing::Test {
 protected:
  FoundationTest() : built_(MakeTestImage()) {
    emu2::RegisterFoundationCoreHandlers(runtime());
    emu2::SetBootedEmulator(&emulator_);
    // The boot's part for this guest: copy the image, bind the class imports, register the
    // guest's classes.
    built_.Register(image_);
    image_.Bind(emulator_.mem());
    image_.Load();
    armv7re::BindClassImports(runtime());
    runtime().RegisterImageClasses(emu2::ObjcLoadContext::ForImage(image_));
    // Guest methods found by a send are entered through the process-wide table.
    saved_table_ = armv7re::GlobalFunctionTable();
    armv7re::SetGlobalFunctionTable(&image_.functions());
    cpu_ = NewCpu(0x06000000 - 0x1000);
  }
  ~FoundationTest() override {
    armv7re::SetGlobalFunctionTable(saved_table_);
    emu2::SetBootedEmulator(nullptr);
  }

  emu2::ObjcRuntime& runtime() { return emulator_.objc_runtime(); }
  uint8_t* mem() { return emulator_.mem(); }
  u32 Word(u32 address) { return emu2::LoadU32(mem(), address); }

  // The class object of a name: the guest's class when the image has one, else the emulated
  // class.
  u32 Class(std::string_view name) { return runtime().GetOrCreateClass(name); }
  u32 GuestClass(std::string_view name) { return built_.ClassAddress(name); }
  u32 Sel(std::string_view name) {
    return emu2::InternSelector(emulator_, name.data(), name.size());
  }

  // A register file for a host thread that sends messages, with its own guest stack area.
  CpuState NewCpu(u32 stack_top) {
    CpuState cpu{};
    cpu.mem = emulator_.mem();
    cpu.r[13] = stack_top;
    return cpu;
  }

  // objc_msgSend on this emulator's runtime; r0 of the answer.
  u32 Send(CpuState& cpu, u32 receiver, std::string_view selector, u32 r2 = 0, u32 r3 = 0) {
    cpu.r[14] = 0;
    return armv7re::Lo(emu2::MsgSend(runtime(), armv7re::Pack(receiver, Sel(selector)),
                                     armv7re::Pack(r2, r3), &cpu));
  }
  u32 Send(u32 receiver, std::string_view selector, u32 r2 = 0, u32 r3 = 0) {
    return Send(cpu_, receiver, selector, r2, r3);
  }

  emu2::Emulator emulator_{emu2::EmulatorConfig{}};
  guestkit::BuiltImage built_;
  armv7re::GuestImage image_;
  CpuState cpu_{};
  armv7re::FunctionTable* saved_table_ = nullptr;
};

}  // namespace nso_test
