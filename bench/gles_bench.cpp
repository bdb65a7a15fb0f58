// A GL call made by guest code through the passthrough against the same call made directly on
// the host, on a headless EGL context (Mesa).
//
// "gl_call/*": glUniform1i on the bound program (a cheap call that reaches the driver);
// "gl_get_error/*": glGetError (nearly free in the driver, so the passthrough's own cost shows).
// The passthrough variant reads its arguments from the guest registers, finds the passthrough,
// takes the cached entry, makes the context current and calls it. The Linux backend's
// MakeCurrent compares the context with the one it last made current on the thread (EGL is
// asked only when they differ); the "passthrough_cheap_current" variant runs the same
// passthrough on a backend whose MakeCurrent tests a plain flag, to show what that check costs.
// Each passthrough benchmark installs its own passthrough and checks, before or after its timed
// calls, that they reached the host context; one that did not is reported as an error, so no
// order of the benchmarks can time calls that were skipped.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "bench/scoped_boot.h"
#include "runtime/core/abi/gles/gl_passthrough.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/platform/linux/gl_backend_linux.h"

namespace {

using armv7re::CpuState;
using armv7re::HostFunction;

constexpr const char* kVertexShader =
    "attribute vec2 a_position;\n"
    "void main() { gl_Position = vec4(a_position, 0.0, 1.0); }";
constexpr const char* kFragmentShader =
    "precision mediump float;\n"
    "uniform int u_mode;\n"
    "void main() { gl_FragColor = vec4(float(u_mode)); }";

// The Linux backend, with a MakeCurrent that asks EGL only once.
class CheapCurrentBackend : public emu2::GLBackend {
 public:
  explicit CheapCurrentBackend(emu2::GLBackend& inner) : inner_(inner) {}
  bool EnsureWindow(uint32_t w, uint32_t h, const char* t) override {
    return inner_.EnsureWindow(w, h, t);
  }
  void MakeCurrent() override {
    if (!current_) inner_.MakeCurrent();
    current_ = true;
  }
  void Present() override { inner_.Present(); }
  void FrameTick() override {}
  HostProc GetProcAddress(const char* name) override { return inner_.GetProcAddress(name); }
  uint32_t DefaultFramebuffer() override { return inner_.DefaultFramebuffer(); }
  bool SupportsPrecisionQualifiers() override { return inner_.SupportsPrecisionQualifiers(); }
  void GetDrawableSize(int32_t* w, int32_t* h) override { inner_.GetDrawableSize(w, h); }
  void SetDrawableSize(uint32_t w, uint32_t h) override { inner_.SetDrawableSize(w, h); }
  bool PollEvent(emu2::InputEvent* out) override { return inner_.PollEvent(out); }

 private:
  emu2::GLBackend& inner_;
  bool current_ = false;
};

// Installs a passthrough for one benchmark and takes it away again, so no benchmark depends on
// what another one left installed (or uninstalled: with none installed the booted Emulator's own
// passthrough, which has no backend here, answers, and every call is skipped).
class InstalledPassthrough {
 public:
  explicit InstalledPassthrough(emu2::GlPassthrough* gl) { emu2::InstallGlPassthrough(gl); }
  ~InstalledPassthrough() { emu2::InstallGlPassthrough(nullptr); }
  InstalledPassthrough(const InstalledPassthrough&) = delete;
  InstalledPassthrough& operator=(const InstalledPassthrough&) = delete;
};

// A headless context, a passthrough on it, guest memory, and a program made and bound through
// the passthrough, whose uniform location the benchmarks set.
struct GlSetup {
  emu2::LinuxGLBackend backend;
  std::unique_ptr<emu2::GlPassthrough> gl;
  std::unique_ptr<emu2::Emulator> emulator;  // the one the GL imports work on
  CpuState cpu{};
  uint32_t program = 0;  // guest name
  int32_t location = -1;
  bool ready = false;

  // Host entries the benchmarks use to check that a passthrough call arrived.
  using GetIntegerv = void (*)(uint32_t, int32_t*);
  using GetUniformiv = void (*)(uint32_t, int32_t, int32_t*);
  using Enable = void (*)(uint32_t);
  GetIntegerv host_get_integerv = nullptr;
  GetUniformiv host_get_uniformiv = nullptr;
  Enable host_enable = nullptr;

  GlSetup() {
    backend.AttachPbuffer();
    backend.SetDrawableSize(16, 16);
    if (!backend.EnsureWindow(16, 16, "bench")) return;
    gl = std::make_unique<emu2::GlPassthrough>(&backend);
    emulator = std::make_unique<emu2::Emulator>(emu2::EmulatorConfig{});
    bench::ScopedBoot boot(*emulator);
    InstalledPassthrough installed(gl.get());
    cpu.mem = emulator->mem();
    cpu.r[13] = emu2::kGuestStackTop0;
    host_get_integerv = reinterpret_cast<GetIntegerv>(backend.GetProcAddress("glGetIntegerv"));
    host_get_uniformiv = reinterpret_cast<GetUniformiv>(backend.GetProcAddress("glGetUniformiv"));
    host_enable = reinterpret_cast<Enable>(backend.GetProcAddress("glEnable"));

    uint32_t next = emu2::kGuestHeapStart;
    auto put = [&](const char* text) {
      const uint32_t at = next;
      std::memcpy(cpu.mem + at, text, std::strlen(text) + 1);
      next += (static_cast<uint32_t>(std::strlen(text)) + 16) & ~15u;
      return at;
    };
    auto call = [&](const char* name, uint32_t r0 = 0, uint32_t r1 = 0, uint32_t r2 = 0,
                    uint32_t r3 = 0) {
      return armv7re::Lo(
          emu2::FindGlImport(name)(armv7re::Pack(r0, r1), armv7re::Pack(r2, r3), &cpu));
    };
    auto shader = [&](uint32_t type, const char* source) {
      const uint32_t s = call("glCreateShader", type);
      const uint32_t strings = next;
      next += 16;
      emu2::StoreU32(cpu.mem, strings, put(source));
      call("glShaderSource", s, 1, strings, 0);
      call("glCompileShader", s);
      return s;
    };
    program = call("glCreateProgram");
    call("glAttachShader", program, shader(0x8B31, kVertexShader));
    call("glAttachShader", program, shader(0x8B30, kFragmentShader));
    call("glLinkProgram", program);
    call("glUseProgram", program);
    location = static_cast<int32_t>(call("glGetUniformLocation", program, put("u_mode")));
    ready = location >= 0 && host_get_integerv != nullptr && host_get_uniformiv != nullptr &&
            host_enable != nullptr;
  }

  // The uniform's value as the host context holds it, read from the program bound on the host.
  int32_t HostUniform() {
    int32_t host_program = 0;
    host_get_integerv(0x8B8D /* GL_CURRENT_PROGRAM */, &host_program);
    int32_t value = -1;
    host_get_uniformiv(static_cast<uint32_t>(host_program), location, &value);
    return value;
  }
};

GlSetup& Setup() {
  static GlSetup setup;
  return setup;
}

// What every benchmark of this file needs for its run, whatever ran before it: the setup's
// Emulator booted (the GL imports work on it) and its context current on this thread (another
// benchmark may have made its own current).
class Bound {
 public:
  explicit Bound(GlSetup& s) : boot_(*s.emulator) { s.backend.MakeCurrent(); }

 private:
  bench::ScopedBoot boot_;
};

void BM_Uniform1iBaseline(benchmark::State& state) {
  GlSetup& s = Setup();
  if (!s.ready) return state.SkipWithError("no headless GL context");
  Bound bound(s);
  using Fn = void (*)(int32_t, int32_t);
  auto fn = reinterpret_cast<Fn>(s.backend.GetProcAddress("glUniform1i"));
  int32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    fn(s.location, value);
    value ^= 1;
  }
}

// glUniform1i through the guest import on the given passthrough. The values alternate between
// 0 and 1 after the host was set to 7, so the host's value afterwards shows whether the calls
// arrived.
void RunUniform1iImport(benchmark::State& state, GlSetup& s, emu2::GlPassthrough* gl) {
  InstalledPassthrough installed(gl);
  using Fn = void (*)(int32_t, int32_t);
  reinterpret_cast<Fn>(s.backend.GetProcAddress("glUniform1i"))(s.location, 7);
  HostFunction fn = emu2::FindGlImport("glUniform1i");
  uint32_t value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    uint64_t r = fn(armv7re::Pack(static_cast<uint32_t>(s.location), value), 0, &s.cpu);
    benchmark::DoNotOptimize(r);
    value ^= 1;
  }
  if (s.HostUniform() != static_cast<int32_t>(value ^ 1))
    state.SkipWithError("the passthrough's glUniform1i did not reach the host");
}

void BM_Uniform1iPassthrough(benchmark::State& state) {
  GlSetup& s = Setup();
  if (!s.ready) return state.SkipWithError("no headless GL context");
  Bound bound(s);
  RunUniform1iImport(state, s, s.gl.get());
}

// The same passthrough call on the backend whose MakeCurrent is a flag test.
void BM_Uniform1iCheapCurrent(benchmark::State& state) {
  GlSetup& s = Setup();
  if (!s.ready) return state.SkipWithError("no headless GL context");
  Bound bound(s);
  CheapCurrentBackend cheap(s.backend);
  emu2::GlPassthrough gl(&cheap);
  RunUniform1iImport(state, s, &gl);
}

void BM_GetErrorBaseline(benchmark::State& state) {
  GlSetup& s = Setup();
  if (!s.ready) return state.SkipWithError("no headless GL context");
  Bound bound(s);
  using Fn = uint32_t (*)();
  auto fn = reinterpret_cast<Fn>(s.backend.GetProcAddress("glGetError"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    uint32_t r = fn();
    benchmark::DoNotOptimize(r);
  }
}

// Before and after the timed calls an error is raised on the host (glEnable of no capability);
// the import must answer it with GL_INVALID_ENUM.
void BM_GetErrorPassthrough(benchmark::State& state) {
  GlSetup& s = Setup();
  if (!s.ready) return state.SkipWithError("no headless GL context");
  Bound bound(s);
  InstalledPassthrough installed(s.gl.get());
  HostFunction fn = emu2::FindGlImport("glGetError");
  auto host_get_error = reinterpret_cast<uint32_t (*)()>(s.backend.GetProcAddress("glGetError"));
  auto reaches_host = [&] {
    while (host_get_error() != 0) {
    }
    s.host_enable(0);
    return armv7re::Lo(fn(0, 0, &s.cpu)) == 0x0500u /* GL_INVALID_ENUM */;
  };
  if (!reaches_host()) return state.SkipWithError("the passthrough's glGetError is not the host's");
  for (auto _ : state) {
    benchmark::DoNotOptimize(fn);
    uint64_t r = fn(0, 0, &s.cpu);
    benchmark::DoNotOptimize(r);
  }
  if (!reaches_host()) state.SkipWithError("the passthrough's glGetError is not the host's");
}

BENCHMARK(BM_Uniform1iBaseline)->Name("gl_call/baseline");
BENCHMARK(BM_Uniform1iPassthrough)->Name("gl_call/passthrough");
BENCHMARK(BM_Uniform1iCheapCurrent)->Name("gl_call/passthrough_cheap_current");
BENCHMARK(BM_GetErrorBaseline)->Name("gl_get_error/baseline");
BENCHMARK(BM_GetErrorPassthrough)->Name("gl_get_error/passthrough");

}  // namespace
