// GL imports for shaders and programs: guest names, the shader source (read from guest memory,
// stripped of precision qualifiers where the host does not take them), and the report of
// failed compiles and links with the host's info log.
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/gles/gl_call.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

// ECMAScript's \s and \w in the classic locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

size_t SkipSpaces(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// Length of the first of `words` that starts at s[i]; 0 when none does.
size_t MatchWord(std::string_view s, size_t i, std::span<const std::string_view> words) {
  for (std::string_view w : words) {
    if (s.substr(i).starts_with(w)) return w.size();
  }
  return 0;
}

constexpr std::string_view kQualifiers[] = {"lowp", "mediump", "highp"};
constexpr std::string_view kPrecisionTypes[] = {"float", "int"};

// The length of a match of  \bprecision\s+(?:lowp|mediump|highp)\s+(?:float|int)\s*;\s*  at i.
size_t MatchPrecisionStatement(std::string_view s, size_t i) {
  if (i > 0 && IsWord(s[i - 1])) return 0;
  if (!s.substr(i).starts_with("precision")) return 0;
  size_t k = i + 9;
  size_t after = SkipSpaces(s, k);
  if (after == k) return 0;
  const size_t q = MatchWord(s, after, kQualifiers);
  if (q == 0) return 0;
  k = after + q;
  after = SkipSpaces(s, k);
  if (after == k) return 0;
  const size_t t = MatchWord(s, after, kPrecisionTypes);
  if (t == 0) return 0;
  k = SkipSpaces(s, after + t);
  if (k >= s.size() || s[k] != ';') return 0;
  return SkipSpaces(s, k + 1) - i;
}

// The length of a match of  \b(lowp|mediump|highp)\b\s*  at i.
size_t MatchQualifier(std::string_view s, size_t i) {
  if (i > 0 && IsWord(s[i - 1])) return 0;
  const size_t q = MatchWord(s, i, kQualifiers);
  if (q == 0) return 0;
  if (i + q < s.size() && IsWord(s[i + q])) return 0;
  return SkipSpaces(s, i + q) - i;
}

// Removes every leftmost, non-overlapping match, as std::regex_replace with "" does.
std::string RemoveMatches(std::string_view s, size_t (*match)(std::string_view, size_t)) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (const size_t n = match(s, i); n != 0) {
      i += n;
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

}  // namespace

// Written out by hand rather than with std::regex: the library's matcher recurses once per
// repeated character, so a long run of white space in a guest shader would overflow the stack.
std::string StripPrecisionQualifiers(const std::string& source) {
  const std::string without_statements = RemoveMatches(source, &MatchPrecisionStatement);
  return RemoveMatches(without_statements, &MatchQualifier);
}

void LogShaderFailure(GlPassthrough& gl, const char* step, uint32_t host_object, bool is_program) {
  if (gl.shader_failures_logged() >= GlPassthrough::kMaxShaderFailureLogs) return;
  GLBackend* backend = gl.backend();
  if (backend == nullptr) return;
  using GetivFn = void (*)(uint32_t, uint32_t, int32_t*);
  using GetLogFn = void (*)(uint32_t, int32_t, int32_t*, char*);
  auto get_iv = reinterpret_cast<GetivFn>(
      backend->GetProcAddress(is_program ? "glGetProgramiv" : "glGetShaderiv"));
  auto get_log = reinterpret_cast<GetLogFn>(
      backend->GetProcAddress(is_program ? "glGetProgramInfoLog" : "glGetShaderInfoLog"));
  if (get_iv == nullptr || get_log == nullptr) return;
  gl.MakeCurrent();
  int32_t status = 1;
  get_iv(host_object, is_program ? glenum::kLinkStatus : glenum::kCompileStatus, &status);
  if (status != 0) return;
  char log[512] = {};
  int32_t length = 0;
  gl.MakeCurrent();
  get_log(host_object, 511, &length, log);
  gl.count_shader_failure();
  const size_t shown = static_cast<size_t>(std::clamp<int32_t>(length, 0, 511));
  spdlog::error("[emu2/gl] {} FAILED (host obj {}): {}", step, host_object,
                std::string_view(log, shown));
}

namespace gles {

namespace {

using armv7re::CpuState;

// Strings given to one glShaderSource, and the bytes of source they may add up to.
constexpr int32_t kMaxSourceStrings = 1 << 16;
constexpr uint64_t kMaxSourceBytes = 16u << 20;

uint32_t HostShader(GlPassthrough& gl, uint32_t guest) {
  return gl.names(GlObjectKind::kShader).ToHost(guest);
}
uint32_t HostProgram(GlPassthrough& gl, uint32_t guest) {
  return gl.names(GlObjectKind::kProgram).ToHost(guest);
}

// glGetShaderiv / glGetProgramiv: one value stored at params. On a host error the host leaves
// its output alone, and so the guest's value stays as it was.
uint64_t GetObjectiv(GuestArgs& a, GlEntry slot, GlObjectKind kind, const char* op) {
  const uint32_t object = a.u(0), pname = a.u(1), params = a.u(2);
  if (params == 0 || !GuestRangeOk(op, params, 4)) return a.Return(0);
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, uint32_t, int32_t*);
  int32_t value = static_cast<int32_t>(LoadU32(a.mem(), params));
  if (auto fn = Host<Fn>(gl, slot)) {
    fn(gl.names(kind).ToHost(object), pname, &value);
  } else {
    const bool status = pname == glenum::kLinkStatus ||
                        (kind == GlObjectKind::kShader && pname == glenum::kCompileStatus);
    value = status ? 1 : 0;
  }
  StoreU32(a.mem(), params, static_cast<uint32_t>(value));
  return a.Return(0);
}

// glGetShaderInfoLog / glGetProgramInfoLog (object, buffer size, length pointer, buffer).
uint64_t GetInfoLog(GuestArgs& a, GlEntry slot, GlObjectKind kind, const char* op) {
  const uint32_t object = a.u(0), length_ptr = a.u(2), buffer = a.u(3);
  const int32_t size = a.i(1);
  if (buffer == 0) return a.Return(0);
  if (size > 0 && !GuestRangeOk(op, buffer, static_cast<uint64_t>(size))) return a.Return(0);
  if (length_ptr != 0 && !GuestRangeOk(op, length_ptr, 4)) return a.Return(0);
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, int32_t, int32_t*, char*);
  if (auto fn = Host<Fn>(gl, slot)) {
    int32_t length = 0;
    fn(gl.names(kind).ToHost(object), size, &length, reinterpret_cast<char*>(a.Host(buffer)));
    if (length_ptr != 0) StoreU32(a.mem(), length_ptr, static_cast<uint32_t>(length));
  } else if (size > 0) {
    StoreU8(a.mem(), buffer, 0);
  }
  return a.Return(0);
}

}  // namespace

uint64_t GlCreateShader(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  uint32_t host = 0;
  if (auto fn = Host<uint32_t (*)(uint32_t)>(gl, GlEntry::kCreateShader)) host = fn(a.u(0));
  return a.Return(gl.names(GlObjectKind::kShader).Add(host));
}

// The source is the guest's strings in order, each of its given length, or up to its NUL when
// no lengths array is given or its entry is negative (as GL defines it); a null string adds
// nothing. The host receives it as one string of explicit length.
uint64_t GlShaderSource(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  constexpr const char* kOp = "glShaderSource";
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t shader = a.u(0), strings = a.u(2), lengths = a.u(3);
  const int32_t count = a.i(1);
  using Fn = void (*)(uint32_t, int32_t, const char* const*, const int32_t*);
  auto fn = reinterpret_cast<Fn>(gl.Entry(GlEntry::kShaderSource));
  if (fn == nullptr) return a.Return(0);
  if (count < 0) {  // GL_INVALID_VALUE from the host; no array is read
    gl.MakeCurrent();
    fn(HostShader(gl, shader), count, nullptr, nullptr);
    return a.Return(0);
  }
  if (count > kMaxSourceStrings) {
    spdlog::error("[emu2/gl] {}: {} source strings; call skipped", kOp, count);
    return a.Return(0);
  }
  if (count > 0 && strings == 0) {
    spdlog::error("[emu2/gl] {}: null string array; call skipped", kOp);
    return a.Return(0);
  }
  const uint64_t array_bytes = 4ull * static_cast<uint32_t>(count);
  if (!GuestRangeOk(kOp, strings, array_bytes)) return a.Return(0);
  if (lengths != 0 && !GuestRangeOk(kOp, lengths, array_bytes)) return a.Return(0);

  struct Piece {
    uint32_t address;
    uint64_t length;
  };
  std::vector<Piece> pieces;
  pieces.reserve(static_cast<size_t>(count));
  uint64_t total = 0;
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t address = LoadU32(a.mem(), strings + 4u * static_cast<uint32_t>(k));
    if (address == 0) continue;
    const int32_t given =
        lengths != 0 ? static_cast<int32_t>(LoadU32(a.mem(), lengths + 4u * uint32_t(k))) : -1;
    uint64_t length = 0;
    if (given >= 0) {
      length = static_cast<uint64_t>(given);
      if (!GuestRangeOk(kOp, address, length)) return a.Return(0);
    } else if (!GuestStringOk(kOp, a.mem(), address, &length)) {
      return a.Return(0);
    }
    total += length;
    if (total > kMaxSourceBytes) {
      spdlog::error("[emu2/gl] {}: source longer than {} bytes; call skipped", kOp,
                    kMaxSourceBytes);
      return a.Return(0);
    }
    pieces.push_back({address, length});
  }
  std::string source;
  source.reserve(total);
  for (const Piece& p : pieces) {
    source.append(reinterpret_cast<const char*>(a.mem() + p.address), p.length);
  }
  if (gl.backend() != nullptr && !gl.backend()->SupportsPrecisionQualifiers()) {
    source = StripPrecisionQualifiers(source);
  }
  const char* text = source.data();
  const int32_t length = static_cast<int32_t>(source.size());
  gl.MakeCurrent();
  fn(HostShader(gl, shader), 1, &text, &length);
  return a.Return(0);
}

uint64_t GlCompileShader(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t host = HostShader(gl, a.u(0));
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kCompileShader)) {
    fn(host);
    LogShaderFailure(gl, "shader compile", host, false);
  }
  return a.Return(0);
}

uint64_t GlDeleteShader(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kDeleteShader)) fn(HostShader(gl, a.u(0)));
  gl.names(GlObjectKind::kShader).Remove(a.u(0));
  return a.Return(0);
}

uint64_t GlCreateProgram(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  uint32_t host = 0;
  if (auto fn = Host<uint32_t (*)()>(gl, GlEntry::kCreateProgram)) host = fn();
  return a.Return(gl.names(GlObjectKind::kProgram).Add(host));
}

uint64_t GlAttachShader(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  if (auto fn = Host<void (*)(uint32_t, uint32_t)>(gl, GlEntry::kAttachShader)) {
    fn(HostProgram(gl, a.u(0)), HostShader(gl, a.u(1)));
  }
  return a.Return(0);
}

uint64_t GlBindAttribLocation(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  const uint32_t name = a.u(2);
  uint64_t length = 0;
  if (name == 0 || !GuestStringOk("glBindAttribLocation", a.mem(), name, &length)) {
    return a.Return(0);
  }
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, uint32_t, const char*);
  if (auto fn = Host<Fn>(gl, GlEntry::kBindAttribLocation)) {
    fn(HostProgram(gl, a.u(0)), a.u(1), reinterpret_cast<const char*>(a.Host(name)));
  }
  return a.Return(0);
}

uint64_t GlLinkProgram(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t host = HostProgram(gl, a.u(0));
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kLinkProgram)) {
    fn(host);
    LogShaderFailure(gl, "program link", host, true);
  }
  return a.Return(0);
}

uint64_t GlUseProgram(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  gl.shadows().program = a.u(0);
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kUseProgram)) fn(HostProgram(gl, a.u(0)));
  return a.Return(0);
}

uint64_t GlDeleteProgram(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  GlPassthrough& gl = CurrentGlPassthrough();
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kDeleteProgram)) {
    fn(HostProgram(gl, a.u(0)));
  }
  gl.names(GlObjectKind::kProgram).Remove(a.u(0));
  return a.Return(0);
}

uint64_t GlGetShaderiv(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  return GetObjectiv(a, GlEntry::kGetShaderiv, GlObjectKind::kShader, "glGetShaderiv");
}

uint64_t GlGetProgramiv(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  return GetObjectiv(a, GlEntry::kGetProgramiv, GlObjectKind::kProgram, "glGetProgramiv");
}

uint64_t GlGetShaderInfoLog(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  return GetInfoLog(a, GlEntry::kGetShaderInfoLog, GlObjectKind::kShader, "glGetShaderInfoLog");
}

uint64_t GlGetProgramInfoLog(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  return GetInfoLog(a, GlEntry::kGetProgramInfoLog, GlObjectKind::kProgram, "glGetProgramInfoLog");
}

uint64_t GlGetUniformLocation(uint64_t r0r1, uint64_t r2r3, CpuState* cpu) {
  GuestArgs a(r0r1, r2r3, cpu);
  const uint32_t name = a.u(1);
  uint64_t length = 0;
  if (name == 0 || !GuestStringOk("glGetUniformLocation", a.mem(), name, &length)) {
    return a.Return(static_cast<uint32_t>(-1));
  }
  GlPassthrough& gl = CurrentGlPassthrough();
  int32_t location = -1;
  using Fn = int32_t (*)(uint32_t, const char*);
  if (auto fn = Host<Fn>(gl, GlEntry::kGetUniformLocation)) {
    location = fn(HostProgram(gl, a.u(0)), reinterpret_cast<const char*>(a.Host(name)));
  }
  return a.Return(static_cast<uint32_t>(location));
}

}  // namespace gles

}  // namespace emu2
