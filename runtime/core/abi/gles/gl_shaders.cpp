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
  // Only these six ASCII bytes count as space, and IsWord accepts only ASCII letters, digits and
  // '_', so bytes at or above 0x80 are neither and are copied through unchanged.
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Returns the first index at or after i that is not a space, or s.size() when only space remains;
// it returns i itself when s[i] is not a space, and callers compare against i to tell whether at
// least one space was there.
size_t SkipSpaces(std::string_view s, size_t i) {
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// Length of the first of `words` that starts at s[i]; 0 when none does.
size_t MatchWord(std::string_view s, size_t i, std::span<const std::string_view> words) {
  // Tried in array order, so the first listed word that is a prefix wins; no word in either list
  // is a prefix of another, so the order does not change the result.
  for (std::string_view w : words) {
    if (s.substr(i).starts_with(w)) return w.size();
  }
  return 0;
}

constexpr std::string_view kQualifiers[] = {"lowp", "mediump", "highp"};
constexpr std::string_view kPrecisionTypes[] = {"float", "int"};

// The length of a match of  \bprecision\s+(?:lowp|mediump|highp)\s+(?:float|int)\s*;\s*  at i.
size_t MatchPrecisionStatement(std::string_view s, size_t i) {
  // The leading \b: a word character just before i, as in "myprecision", means this is not the
  // keyword.
  if (i > 0 && IsWord(s[i - 1])) return 0;
  if (!s.substr(i).starts_with("precision")) return 0;
  // 9 is the length of "precision"; k now points just past it.
  size_t k = i + 9;
  size_t after = SkipSpaces(s, k);
  // \s+ needs at least one space, so when SkipSpaces did not move, as in "precisionhighp", there
  // is no match.
  if (after == k) return 0;
  const size_t q = MatchWord(s, after, kQualifiers);
  if (q == 0) return 0;
  k = after + q;
  after = SkipSpaces(s, k);
  if (after == k) return 0;
  const size_t t = MatchWord(s, after, kPrecisionTypes);
  if (t == 0) return 0;
  // Only white space may sit between the type and ';', so "floaty;" fails at the ';' test below.
  k = SkipSpaces(s, after + t);
  if (k >= s.size() || s[k] != ';') return 0;
  // The white space after ';' is consumed too. Example: at i = 0 in "precision mediump float;\n"
  // the match ends past the newline, giving length 25.
  return SkipSpaces(s, k + 1) - i;
}

// The length of a match of  \b(lowp|mediump|highp)\b\s*  at i.
size_t MatchQualifier(std::string_view s, size_t i) {
  if (i > 0 && IsWord(s[i - 1])) return 0;
  const size_t q = MatchWord(s, i, kQualifiers);
  if (q == 0) return 0;
  // The trailing \b: "highpass" starts with "highp", but the next character is a word character,
  // so it is kept.
  if (i + q < s.size() && IsWord(s[i + q])) return 0;
  // Example: in "mediump vec2 uv" at i = 0 the length is 8, seven letters plus one space, leaving
  // "vec2 uv".
  return SkipSpaces(s, i + q) - i;
}

// Removes every leftmost, non-overlapping match, as std::regex_replace with "" does.
std::string RemoveMatches(std::string_view s, size_t (*match)(std::string_view, size_t)) {
  std::string out;
  out.reserve(s.size());
  // Scanning left to right and jumping over each whole match gives the leftmost, non-overlapping
  // order. The boundary tests look at s, not at out, so a removal never creates a new word
  // boundary for the next test.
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
  // Statements go first: removing qualifiers first would turn "precision mediump float;" into
  // "precision float;", which the statement pattern no longer matches.
  const std::string without_statements = RemoveMatches(source, &MatchPrecisionStatement);
  return RemoveMatches(without_statements, &MatchQualifier);
}

void LogShaderFailure(GlPassthrough& gl, const char* step, uint32_t host_object, bool is_program) {
  // The limit is checked before any lookup, so once kMaxShaderFailureLogs failures have been
  // logged, no status is queried at all.
  if (gl.shader_failures_logged() >= GlPassthrough::kMaxShaderFailureLogs) return;
  GLBackend* backend = gl.backend();
  if (backend == nullptr) return;
  using GetivFn = void (*)(uint32_t, uint32_t, int32_t*);
  using GetLogFn = void (*)(uint32_t, int32_t, int32_t*, char*);
  // These entries are looked up on every call, not through the GlPassthrough entry cache.
  auto get_iv = reinterpret_cast<GetivFn>(
      backend->GetProcAddress(is_program ? "glGetProgramiv" : "glGetShaderiv"));
  auto get_log = reinterpret_cast<GetLogFn>(
      backend->GetProcAddress(is_program ? "glGetProgramInfoLog" : "glGetShaderInfoLog"));
  if (get_iv == nullptr || get_log == nullptr) return;
  gl.MakeCurrent();
  // Starting at 1 means a status the host does not write counts as success, and nothing is logged.
  int32_t status = 1;
  get_iv(host_object, is_program ? glenum::kLinkStatus : glenum::kCompileStatus, &status);
  if (status != 0) return;
  // 512 bytes, with 511 offered to the host, leaves room for a terminating NUL.
  char log[512] = {};
  int32_t length = 0;
  gl.MakeCurrent();
  get_log(host_object, 511, &length, log);
  gl.count_shader_failure();
  // The host's reported length is clamped to 0..511 before it sizes the view, so a negative or
  // oversized length stays within the buffer.
  const size_t shown = static_cast<size_t>(std::clamp<int32_t>(length, 0, 511));
  spdlog::error("[emu2/gl] {} FAILED (host obj {}): {}", step, host_object,
                std::string_view(log, shown));
}

namespace gles {

namespace {

// Strings given to one glShaderSource, and the bytes of source they may add up to.
constexpr int32_t kMaxSourceStrings = 1 << 16;
// 16 shifted left by 20: 16 MiB.
constexpr uint64_t kMaxSourceBytes = 16u << 20;

uint32_t HostShader(GlPassthrough& gl, uint32_t guest) {
  return gl.names(GlObjectKind::kShader).ToHost(guest);
}
uint32_t HostProgram(GlPassthrough& gl, uint32_t guest) {
  return gl.names(GlObjectKind::kProgram).ToHost(guest);
}

// glGetShaderiv / glGetProgramiv: one value stored at params. On a host error the host leaves
// its output alone, and so the guest's value stays as it was.
template <GlObjectKind kKind>
void GetObjectiv(ImportCall& call, uint32_t object, uint32_t pname, GuestPtr<int32_t> params) {
  constexpr bool kShader = kKind == GlObjectKind::kShader;
  constexpr const char* kOp = kShader ? "glGetShaderiv" : "glGetProgramiv";
  // A null params pointer or one whose 4 bytes are not in guest memory returns before anything is
  // read or called.
  if (!params || !GuestRangeOk(kOp, params.address(), 4)) return;
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, uint32_t, int32_t*);
  // Loading the guest's current value first is what lets it survive a host call that writes
  // nothing.
  int32_t value = params.Load(call.mem());
  if (auto fn = Host<Fn>(gl, kShader ? GlEntry::kGetShaderiv : GlEntry::kGetProgramiv)) {
    fn(gl.names(kKind).ToHost(object), pname, &value);
  } else {
    // Without a host entry, link status (and compile status for shaders) reads 1, so a guest that
    // checks for success goes on; every other pname reads 0.
    const bool status =
        pname == glenum::kLinkStatus || (kShader && pname == glenum::kCompileStatus);
    value = status ? 1 : 0;
  }
  params.Store(call.mem(), value);
}

// glGetShaderInfoLog / glGetProgramInfoLog (object, buffer size, length pointer, buffer).
template <GlObjectKind kKind>
void GetInfoLog(ImportCall& call, uint32_t object, int32_t size, GuestPtr<int32_t> length_ptr,
                GuestPtr<char> buffer) {
  constexpr bool kShader = kKind == GlObjectKind::kShader;
  constexpr const char* kOp = kShader ? "glGetShaderInfoLog" : "glGetProgramInfoLog";
  if (!buffer) return;
  // A size of 0 or less asks for no bytes, so the buffer's range is not checked.
  if (size > 0 && !GuestRangeOk(kOp, buffer.address(), static_cast<uint64_t>(size))) return;
  if (length_ptr && !GuestRangeOk(kOp, length_ptr.address(), 4)) return;
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, int32_t, int32_t*, char*);
  if (auto fn = Host<Fn>(gl, kShader ? GlEntry::kGetShaderInfoLog : GlEntry::kGetProgramInfoLog)) {
    int32_t length = 0;
    fn(gl.names(kKind).ToHost(object), size, &length, HostPointer(call.mem(), buffer));
    // The length is written only after a host call; without a host entry the guest's length slot
    // keeps its value.
    if (length_ptr) length_ptr.Store(call.mem(), length);
  } else if (size > 0) {
    // Without a host entry the guest gets an empty string, when the buffer has room for the NUL.
    buffer.Store(call.mem(), '\0');
  }
}

uint32_t GlCreateShader(uint32_t type) {
  GlPassthrough& gl = CurrentGlPassthrough();
  uint32_t host = 0;
  // Without a host entry the guest still gets a fresh non-zero name, mapped to host name 0.
  if (auto fn = Host<uint32_t (*)(uint32_t)>(gl, GlEntry::kCreateShader)) host = fn(type);
  return gl.names(GlObjectKind::kShader).Add(host);
}

// The source is the guest's strings in order, each of its given length, or up to its NUL when
// no lengths array is given or its entry is negative (as GL defines it); a null string adds
// nothing. The host receives it as one string of explicit length.
void GlShaderSource(ImportCall& call, uint32_t shader, int32_t count,
                    GuestPtr<const GuestPtr<const char>> strings, GuestPtr<const int32_t> lengths) {
  constexpr const char* kOp = "glShaderSource";
  uint8_t* mem = call.mem();
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, int32_t, const char* const*, const int32_t*);
  auto fn = reinterpret_cast<Fn>(gl.Entry(GlEntry::kShaderSource));
  if (fn == nullptr) return;
  // A negative count is passed on with null arrays so that the host raises its own error; none of
  // the guest's arrays is read.
  if (count < 0) {  // GL_INVALID_VALUE from the host; no array is read
    gl.MakeCurrent();
    fn(HostShader(gl, shader), count, nullptr, nullptr);
    return;
  }
  if (count > kMaxSourceStrings) {
    spdlog::error("[emu2/gl] {}: {} source strings; call skipped", kOp, count);
    return;
  }
  if (count > 0 && !strings) {
    spdlog::error("[emu2/gl] {}: null string array; call skipped", kOp);
    return;
  }
  // count is 0..65536 here, so 4 bytes per entry cannot overflow 64 bits; the same byte count
  // covers the lengths array, one int32 per string.
  const uint64_t array_bytes = 4ull * static_cast<uint32_t>(count);
  if (!GuestRangeOk(kOp, strings.address(), array_bytes)) return;
  if (lengths && !GuestRangeOk(kOp, lengths.address(), array_bytes)) return;

  struct Piece {
    uint32_t address;
    uint64_t length;
  };
  std::vector<Piece> pieces;
  pieces.reserve(static_cast<size_t>(count));
  uint64_t total = 0;
  // Every string is range-checked and its length summed before any byte is copied, so a call that
  // stops partway passes nothing to the host.
  for (uint32_t k = 0; k < static_cast<uint32_t>(count); ++k) {
    const uint32_t address = strings.At(4 * k).Load(mem).address();
    // A null string adds nothing, but its lengths entry at the same index is still skipped with
    // it.
    if (address == 0) continue;
    const int32_t given = lengths ? lengths.At(4 * k).Load(mem) : -1;
    uint64_t length = 0;
    if (given >= 0) {
      length = static_cast<uint64_t>(given);
      // An explicit length may include NULs, and its whole range must be in guest memory.
      if (!GuestRangeOk(kOp, address, length)) return;
    } else if (!GuestStringOk(kOp, mem, address, &length)) {
      return;
    }
    total += length;
    // The running total is checked after each string, so the call stops at the first string that
    // takes it past kMaxSourceBytes.
    if (total > kMaxSourceBytes) {
      spdlog::error("[emu2/gl] {}: source longer than {} bytes; call skipped", kOp,
                    kMaxSourceBytes);
      return;
    }
    pieces.push_back({address, length});
  }
  std::string source;
  source.reserve(total);
  for (const Piece& p : pieces) {
    source.append(reinterpret_cast<const char*>(mem + p.address), p.length);
  }
  if (gl.backend() != nullptr && !gl.backend()->SupportsPrecisionQualifiers()) {
    // Stripping runs on the joined text, so a precision statement split across two guest strings
    // is still found.
    source = StripPrecisionQualifiers(source);
  }
  const char* text = source.data();
  // The total is at most 16 MiB, so it fits in int32; with an explicit length the host does not
  // look for a NUL.
  const int32_t length = static_cast<int32_t>(source.size());
  gl.MakeCurrent();
  fn(HostShader(gl, shader), 1, &text, &length);
}

void GlCompileShader(uint32_t shader) {
  GlPassthrough& gl = CurrentGlPassthrough();
  // The name is translated before the host call; an unknown guest name reaches the host as 0.
  const uint32_t host = HostShader(gl, shader);
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kCompileShader)) {
    fn(host);
    // Checked right after the compile, so the log describes this compile.
    LogShaderFailure(gl, "shader compile", host, false);
  }
}

void GlDeleteShader(uint32_t shader) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kDeleteShader)) fn(HostShader(gl, shader));
  // The guest name leaves the map even without a host entry; since names are never reused, a later
  // glCreateShader gets a new one.
  gl.names(GlObjectKind::kShader).Remove(shader);
}

uint32_t GlCreateProgram() {
  GlPassthrough& gl = CurrentGlPassthrough();
  uint32_t host = 0;
  if (auto fn = Host<uint32_t (*)()>(gl, GlEntry::kCreateProgram)) host = fn();
  return gl.names(GlObjectKind::kProgram).Add(host);
}

void GlAttachShader(uint32_t program, uint32_t shader) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (auto fn = Host<void (*)(uint32_t, uint32_t)>(gl, GlEntry::kAttachShader)) {
    fn(HostProgram(gl, program), HostShader(gl, shader));
  }
}

void GlBindAttribLocation(ImportCall& call, uint32_t program, uint32_t index,
                          GuestPtr<const char> name) {
  uint64_t length = 0;
  // The name must be NUL-terminated inside guest memory before its translated address is handed to
  // the host.
  if (!name || !GuestStringOk("glBindAttribLocation", call.mem(), name.address(), &length)) return;
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = void (*)(uint32_t, uint32_t, const char*);
  if (auto fn = Host<Fn>(gl, GlEntry::kBindAttribLocation)) {
    fn(HostProgram(gl, program), index, HostPointer(call.mem(), name));
  }
}

void GlLinkProgram(uint32_t program) {
  GlPassthrough& gl = CurrentGlPassthrough();
  const uint32_t host = HostProgram(gl, program);
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kLinkProgram)) {
    fn(host);
    LogShaderFailure(gl, "program link", host, true);
  }
}

void GlUseProgram(uint32_t program) {
  GlPassthrough& gl = CurrentGlPassthrough();
  // The shadow records the guest name even when there is no host entry to call.
  gl.shadows().program = program;
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kUseProgram)) fn(HostProgram(gl, program));
}

void GlDeleteProgram(uint32_t program) {
  GlPassthrough& gl = CurrentGlPassthrough();
  if (auto fn = Host<void (*)(uint32_t)>(gl, GlEntry::kDeleteProgram)) {
    fn(HostProgram(gl, program));
  }
  gl.names(GlObjectKind::kProgram).Remove(program);
}

int32_t GlGetUniformLocation(ImportCall& call, uint32_t program, GuestPtr<const char> name) {
  uint64_t length = 0;
  if (!name || !GuestStringOk("glGetUniformLocation", call.mem(), name.address(), &length)) {
    // -1 is GL's answer for an unknown uniform, so a bad name looks to the guest like a missing
    // uniform.
    return -1;
  }
  GlPassthrough& gl = CurrentGlPassthrough();
  using Fn = int32_t (*)(uint32_t, const char*);
  if (auto fn = Host<Fn>(gl, GlEntry::kGetUniformLocation)) {
    return fn(HostProgram(gl, program), HostPointer(call.mem(), name));
  }
  return -1;
}

using K = GlObjectKind;

// Each row pairs the guest's import name with its function wrapped by HostImport; ShaderImports
// hands out this table.
constexpr GlImport kShaderImports[] = {
    {"glCreateShader", HostImport<&GlCreateShader>},
    {"glShaderSource", HostImport<&GlShaderSource>},
    {"glCompileShader", HostImport<&GlCompileShader>},
    {"glDeleteShader", HostImport<&GlDeleteShader>},
    {"glCreateProgram", HostImport<&GlCreateProgram>},
    {"glAttachShader", HostImport<&GlAttachShader>},
    {"glBindAttribLocation", HostImport<&GlBindAttribLocation>},
    {"glLinkProgram", HostImport<&GlLinkProgram>},
    {"glUseProgram", HostImport<&GlUseProgram>},
    {"glDeleteProgram", HostImport<&GlDeleteProgram>},
    {"glGetShaderiv", HostImport<&GetObjectiv<K::kShader>>},
    {"glGetProgramiv", HostImport<&GetObjectiv<K::kProgram>>},
    {"glGetShaderInfoLog", HostImport<&GetInfoLog<K::kShader>>},
    {"glGetProgramInfoLog", HostImport<&GetInfoLog<K::kProgram>>},
    {"glGetUniformLocation", HostImport<&GlGetUniformLocation>},
};

}  // namespace

std::span<const GlImport> ShaderImports() { return kShaderImports; }

}  // namespace gles

}  // namespace emu2
