// The runtime's own cost per frame, as a share of a 60 Hz frame budget.
//
// "frame/baseline" is the budget itself: each iteration burns 16.67 ms of this thread's CPU
// time, so "ratio frame/<variant>" is the share of a
// 60 Hz frame that the variant's frame costs the runtime. The variants run one frame of the
// frame loop, unpaced, on a synthetic guest with a backend that does nothing:
//   "frame/empty"  a display link whose callback returns at once: the loop's steps, the
//                  drawable-size check, the input poll, the link post and one drain;
//   "frame/busy"   as above plus one moved touch delivered to a guest view each frame, and a
//                  callback that binds its framebuffer, clears and presents through the GL
//                  passthrough and the EAGL context, as a drawing guest does at the least.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <optional>

#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/abi/quartzcore/quartzcore.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "runtime/root/frame_loop.h"

namespace {

using armv7re::CpuState;
using armv7re::Lo;
using u32 = uint32_t;

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_Budget(benchmark::State& state) {
  for (auto _ : state) {
    const double start = ThreadCpuSeconds();
    while (ThreadCpuSeconds() - start < kFrameBudgetSeconds) {
    }
  }
}
// No UseManualTime or Iterations: either would add a suffix to the name, and the driver pairs
// variants with the baseline by the exact name "frame/baseline" (on CPU time, which the spin
// fills).
BENCHMARK(BM_Budget)->Name("frame/baseline");

// Host GL entries that do nothing, for the passthrough's calls.
void NoGl() {}

class QuietBackend final : public emu2::GLBackend {
 public:
  bool touch_each_frame = false;
  bool EnsureWindow(uint32_t, uint32_t, const char*) override { return true; }
  void MakeCurrent() override {}
  void Present() override {}
  void FrameTick() override {}
  HostProc GetProcAddress(const char*) override { return &NoGl; }
  uint32_t DefaultFramebuffer() override { return 1; }
  bool SupportsPrecisionQualifiers() override { return true; }
  void GetDrawableSize(int32_t* w, int32_t* h) override {
    *w = 960;
    *h = 640;
  }
  void SetDrawableSize(uint32_t, uint32_t) override {}
  bool PollEvent(emu2::InputEvent* out) override {
    if (!touch_each_frame || polled_) {
      polled_ = false;  // one event per frame: the next poll of the frame finds none
      return false;
    }
    polled_ = true;
    *out = emu2::InputEvent{};
    out->kind = emu2::InputEvent::kTouchMoved;
    out->touch_id = 1;
    out->x = 100;
    out->y = 80;
    return true;
  }

 private:
  bool polled_ = false;
};

// ---- the guest ----

armv7re::HostFunction g_bind_framebuffer = nullptr;
armv7re::HostFunction g_clear = nullptr;
u32 g_context = 0;

uint64_t EmptyTick(uint64_t r0r1, uint64_t, CpuState*) { return r0r1; }

uint64_t DrawingTick(uint64_t r0r1, uint64_t, CpuState* cpu) {
  g_bind_framebuffer(armv7re::Pack(0x8D40, 1), 0, cpu);
  g_clear(armv7re::Pack(0x4000, 0), 0, cpu);
  guestkit::Send(cpu, g_context, "presentRenderbuffer:", 0x8D41u);
  return r0r1;
}

uint64_t TouchesMoved(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  benchmark::DoNotOptimize(guestkit::Send(cpu, Lo(r2r3), "anyObject"));
  return r0r1;
}

emu2::EmulatorConfig ConfigWith(emu2::GLBackend* backend) {
  emu2::EmulatorConfig config;
  config.gl_backend = backend;
  return config;
}

// A booted synthetic guest (image loaded, imports bound, classes registered) on a private
// Emulator with the quiet backend, and a frame loop over it.
class Bench {
 public:
  explicit Bench(bool busy) : emulator_(ConfigWith(&backend_)), gl_(&backend_) {
    backend_.touch_each_frame = busy;
    emu2::SetBootedEmulator(&emulator_);
    emu2::InstallGlPassthrough(&gl_);
    armv7re::SetGlobalFunctionTable(&image_.functions());
    emu2::ObjcRuntime& runtime = emulator_.objc_runtime();
    emu2::RegisterFoundationCoreHandlers(runtime);
    emu2::RegisterQuartzCoreHandlers(runtime);
    emu2::RegisterTouchHandlers(runtime);
    emu2::RegisterEAGLContextHandlers(runtime);

    guestkit::ImageBuilder b;
    b.AddClass("Target", guestkit::ClassRef::Import("NSObject"))
        .InstanceMethod("tick:", busy ? &DrawingTick : &EmptyTick);
    b.AddClass("View", guestkit::ClassRef::Import("UIView"))
        .InstanceMethod("touchesMoved:withEvent:", &TouchesMoved);
    built_.emplace(b.Build());
    built_->Register(image_);
    image_.Bind(emulator_.mem());
    image_.Load();
    for (const armv7re::ClassImportEntry& e : armv7re::ClassImportTable) {
      const u32 cls = e.kind == armv7re::kClassImportClass ? runtime.GetOrCreateClass(e.name)
                                                           : runtime.GetOrCreateMetaclass(e.name);
      runtime.SetAlias(e.address, cls);
    }
    runtime.RegisterImageClasses(emu2::ObjcLoadContext::ForImage(image_));

    cpu_.mem = emulator_.mem();
    cpu_.r[13] = 0x06000000;
    const u32 target = guestkit::Send(&cpu_, built_->ClassAddress("Target"), "alloc");
    guestkit::Send(&cpu_, runtime.GetOrCreateClass("CADisplayLink"),
                   "displayLinkWithTarget:selector:", target, guestkit::Selector("tick:"));
    if (busy) {
      g_bind_framebuffer = emu2::FindGlImport("glBindFramebuffer");
      g_clear = emu2::FindGlImport("glClear");
      g_context = guestkit::Send(&cpu_, runtime.GetOrCreateClass("EAGLContext"), "alloc");
      emu2::UIKitStateOf(emulator_).touch_target_view =
          guestkit::Send(&cpu_, built_->ClassAddress("View"), "alloc");
      // The finger is down before the measured frames move it.
      emu2::InputEvent began{};
      began.touch_id = 1;
      loop_.emplace(emulator_, backend_, cpu_, nullptr, nullptr, emu2::FramePacing{false, {}, {}});
      loop_->HandleInput(began);
    } else {
      loop_.emplace(emulator_, backend_, cpu_, nullptr, nullptr, emu2::FramePacing{false, {}, {}});
    }
  }
  // Unbinds everything the constructor bound, so no later benchmark finds this one's Emulator,
  // passthrough or function table, all of which end with it.
  ~Bench() {
    emu2::InstallGlPassthrough(nullptr);
    armv7re::SetGlobalFunctionTable(nullptr);
    emu2::SetBootedEmulator(nullptr);
  }

  emu2::FrameLoop& loop() { return *loop_; }

 private:
  QuietBackend backend_;
  emu2::Emulator emulator_;
  emu2::GlPassthrough gl_;
  armv7re::GuestImage image_;
  std::optional<guestkit::BuiltImage> built_;
  CpuState cpu_{};
  std::optional<emu2::FrameLoop> loop_;
};

// Besides the ratio, each variant reports "budget_pct": its CPU time per frame as a percentage
// of the 60 Hz budget (the ratio's two decimals cannot show shares this small).
void RunFrames(benchmark::State& state, bool busy) {
  Bench bench(busy);
  const double start = ThreadCpuSeconds();
  for (auto _ : state) benchmark::DoNotOptimize(bench.loop().RunFrame());
  const double per_frame = (ThreadCpuSeconds() - start) / static_cast<double>(state.iterations());
  state.counters["budget_pct"] = 100.0 * per_frame / kFrameBudgetSeconds;
  state.counters["drained"] = static_cast<double>(bench.loop().drained_frames());
}

void BM_Empty(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_Empty)->Name("frame/empty");

void BM_Busy(benchmark::State& state) { RunFrames(state, true); }
BENCHMARK(BM_Busy)->Name("frame/busy");

}  // namespace
