// The passthrough against a recording fake backend (no GL needed): exactly which host calls it
// makes, the entry cache, and the answers it gives without a backend.
#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/runtime/core/abi/gles/gl_test_support.h"
#include "tests/support/fake_gl_backend.h"

namespace gles_test {
namespace {

using emu2::GlObjectKind;
using emu2::GlPassthrough;

// What the fake host GL saw.
struct HostLog {
  u32 next_name = 100;
  std::vector<std::vector<u32>> deletes;
  std::vector<std::pair<u32, u32>> framebuffer_binds;  // (target, host name)
  std::vector<std::vector<u32>> attachments;           // glFramebufferRenderbuffer arguments
  int matrix_calls = 0;
  std::vector<uintptr_t> draws;  // the indices argument of each glDrawElements that was made
};
HostLog* g_host = nullptr;

void FakeGen(int32_t n, u32* names) {
  for (int32_t k = 0; k < n; ++k) names[k] = g_host->next_name++;
}
void FakeDelete(int32_t n, const u32* names) { g_host->deletes.emplace_back(names, names + n); }
void FakeBindFramebuffer(u32 target, u32 name) {
  g_host->framebuffer_binds.emplace_back(target, name);
}
void FakeBind(u32, u32) {}
void FakeFramebufferRenderbuffer(u32 t, u32 a, u32 rt, u32 rb) {
  g_host->attachments.push_back({t, a, rt, rb});
}
void FakeUniform1i(int32_t, int32_t) {}
void FakeUniformMatrix4fv(int32_t, int32_t, uint8_t, const float*) { ++g_host->matrix_calls; }
void FakeActiveTextureArb(u32) {}
void FakeBufferData(u32, intptr_t, const void*, u32) {}
void FakeVertexAttribPointer(u32, int32_t, u32, uint8_t, int32_t, const void*) {}
void FakeEnable(u32) {}
void FakeDrawElements(u32, int32_t, u32, const void* indices) {
  g_host->draws.push_back(reinterpret_cast<uintptr_t>(indices));
}

// The tests' fake backend, with the host entries above (glGenFramebuffers only in its EXT form:
// the fallback name is tried) and a default framebuffer of 77.
class FakeBackend : public test_support::FakeGLBackend {
 public:
  FakeBackend() {
    default_framebuffer = 77;
    Add("glGenTextures", &FakeGen);
    Add("glDeleteTextures", &FakeDelete);
    Add("glBindTexture", &FakeBind);
    Add("glGenFramebuffersEXT", &FakeGen);
    Add("glBindFramebuffer", &FakeBindFramebuffer);
    Add("glGenRenderbuffers", &FakeGen);
    Add("glBindRenderbuffer", &FakeBind);
    Add("glFramebufferRenderbuffer", &FakeFramebufferRenderbuffer);
    Add("glUniform1i", &FakeUniform1i);
    Add("glUniformMatrix4fv", &FakeUniformMatrix4fv);
    Add("glActiveTextureARB", &FakeActiveTextureArb);
    Add("glGenBuffers", &FakeGen);
    Add("glBindBuffer", &FakeBind);
    Add("glBufferData", &FakeBufferData);
    Add("glVertexAttribPointer", &FakeVertexAttribPointer);
    Add("glEnableVertexAttribArray", &FakeEnable);
    Add("glDrawElements", &FakeDrawElements);
  }
};

class FakeGL : public testing::Test {
 protected:
  void SetUp() override { g_host = &host_; }
  void TearDown() override { g_host = nullptr; }

  HostLog host_;
  FakeBackend backend_;
  GlPassthrough gl_{&backend_};
  GuestCaller guest_;
  ScopedPassthrough installed_{guest_.emulator(), &gl_};
};

TEST_F(FakeGL, GuestNamesCountUpNeverReusedAndDeletesSendOnlyMappedHostNames) {
  const u32 names = guest_.Alloc(16);
  guest_.Call("glGenTextures", {3, names});
  EXPECT_EQ(guest_.Word(names), 1u);
  EXPECT_EQ(guest_.Word(names + 4), 2u);
  EXPECT_EQ(guest_.Word(names + 8), 3u);
  const emu2::GlNameMap& textures = gl_.names(GlObjectKind::kTexture);
  EXPECT_EQ(textures.ToHost(1), 100u);
  EXPECT_EQ(textures.ToHost(3), 102u);

  guest_.Call("glDeleteTextures", {1, guest_.PutWords({2})});
  guest_.Call("glGenTextures", {1, names});
  EXPECT_EQ(guest_.Word(names), 4u);  // 2 is not handed out again
  EXPECT_EQ(textures.ToHost(2), 0u);
  EXPECT_EQ(textures.ToHost(4), 103u);

  // {0, 3, 0}: one host call with the one mapped name; then names that are gone: no call.
  host_.deletes.clear();
  guest_.Call("glDeleteTextures", {3, guest_.PutWords({0, 3, 0})});
  ASSERT_EQ(host_.deletes.size(), 1u);
  EXPECT_EQ(host_.deletes[0], std::vector<u32>{102});
  guest_.Call("glDeleteTextures", {3, guest_.PutWords({0, 3, 99})});
  EXPECT_EQ(host_.deletes.size(), 1u);

  // n or the array 0: nothing at all.
  guest_.Call("glGenTextures", {0, names});
  guest_.Call("glGenTextures", {2, 0});
  EXPECT_EQ(textures.next(), 5u);
  EXPECT_EQ(guest_.Word(names), 4u);

  // More names than the on-stack buffer holds.
  const u32 many = guest_.Alloc(40 * 4);
  guest_.Call("glGenTextures", {40, many});
  std::set<u32> hosts;
  for (u32 k = 0; k < 40; ++k) {
    EXPECT_EQ(guest_.Word(many + 4 * k), 5 + k);
    hosts.insert(textures.ToHost(5 + k));
  }
  EXPECT_EQ(hosts.size(), 40u);
  EXPECT_EQ(hosts.count(0), 0u);
}

TEST_F(FakeGL, ScreenFramebufferBindsTheLayerAndDropsItsOtherAttachments) {
  constexpr u32 kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41;
  constexpr u32 kColor0 = 0x8CE0, kDepth = 0x8D00;
  const u32 names = guest_.Alloc(16);
  guest_.Call("glGenFramebuffers", {2, names});  // guest 1 (screen) and 2, via the EXT entry
  guest_.Call("glGenRenderbuffers", {2, names + 8});
  const u32 fb_host_2 = gl_.names(GlObjectKind::kFramebuffer).ToHost(2);
  const u32 depth_host = gl_.names(GlObjectKind::kRenderbuffer).ToHost(2);
  ASSERT_NE(fb_host_2, 0u);

  // Before any colour attachment a framebuffer binds its own host name.
  guest_.Call("glBindFramebuffer", {kFramebuffer, 1});
  EXPECT_EQ(host_.framebuffer_binds.back().second, gl_.names(GlObjectKind::kFramebuffer).ToHost(1));
  guest_.Call("glBindRenderbuffer", {kRenderbuffer, 1});
  EXPECT_EQ(emu2::CurrentHostRenderbuffer(), gl_.names(GlObjectKind::kRenderbuffer).ToHost(1));

  guest_.Call("glFramebufferRenderbuffer", {kFramebuffer, kColor0, kRenderbuffer, 1});
  EXPECT_EQ(gl_.screen_framebuffer(), 1u);
  EXPECT_EQ(host_.framebuffer_binds.back(), std::make_pair(kFramebuffer, u32{77}));
  guest_.Call("glFramebufferRenderbuffer", {kFramebuffer, kDepth, kRenderbuffer, 2});
  EXPECT_TRUE(host_.attachments.empty());  // neither attachment reached the host

  const u32 binding = guest_.Alloc(4);
  guest_.Call("glGetIntegerv", {0x8CA6, binding});
  EXPECT_EQ(guest_.Word(binding), 1u);  // the guest's own name

  guest_.Call("glBindFramebuffer", {kFramebuffer, 0});
  EXPECT_EQ(host_.framebuffer_binds.back().second, 0u);
  guest_.Call("glBindFramebuffer", {kFramebuffer, 1});
  EXPECT_EQ(host_.framebuffer_binds.back().second, 77u);

  // Another framebuffer's depth attachment is forwarded with the host renderbuffer.
  guest_.Call("glBindFramebuffer", {kFramebuffer, 2});
  EXPECT_EQ(host_.framebuffer_binds.back().second, fb_host_2);
  guest_.Call("glFramebufferRenderbuffer", {kFramebuffer, kDepth, kRenderbuffer, 2});
  ASSERT_EQ(host_.attachments.size(), 1u);
  EXPECT_EQ(host_.attachments[0],
            (std::vector<u32>{kFramebuffer, kDepth, kRenderbuffer, depth_host}));
  EXPECT_EQ(gl_.screen_framebuffer(), 1u);
}

TEST_F(FakeGL, EntriesAreLookedUpOnceExceptTheMatrixUpload) {
  for (int k = 0; k < 3; ++k) guest_.Call("glUniform1i", {0, 1});
  EXPECT_EQ(backend_.lookups["glUniform1i"], 1);

  const u32 matrix = guest_.PutFloats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  for (int k = 0; k < 3; ++k) guest_.Call("glUniformMatrix4fv", {0, 1, 0, matrix});
  EXPECT_EQ(backend_.lookups["glUniformMatrix4fv"], 3);
  EXPECT_EQ(host_.matrix_calls, 3);
  guest_.Call("glUniformMatrix4fv", {0, 1, 0, 0});  // null value: nothing at all
  EXPECT_EQ(backend_.lookups["glUniformMatrix4fv"], 3);
  EXPECT_EQ(host_.matrix_calls, 3);

  // The second name is tried when the first is missing; a missing entry is not asked again.
  guest_.Call("glActiveTexture", {0x84C1});
  guest_.Call("glActiveTexture", {0x84C2});
  EXPECT_EQ(backend_.lookups["glActiveTexture"], 1);
  EXPECT_EQ(backend_.lookups["glActiveTextureARB"], 1);
  EXPECT_EQ(gl_.shadows().active_texture, 0x84C2u);
  guest_.Call("glClear", {0x4000});
  guest_.Call("glClear", {0x4000});
  EXPECT_EQ(backend_.lookups["glClear"], 1);

  // The context is made current before each host call, and only then.
  EXPECT_EQ(backend_.make_current, 3 + 3 + 2);
}

// Without a backend every host call is skipped; the guest still gets names and the listed
// fallback answers.
// 32-bit indices from an element buffer, with a client vertex array: the draw is bounded by the
// indices the guest gave the buffer (a copy the passthrough keeps), made when they fit the
// array and refused when they do not or when the buffer's data is not known.
TEST_F(FakeGL, ThirtyTwoBitIndicesFromABufferAreBoundedByTheirData) {
  constexpr u32 kGlElementArrayBuffer = 0x8893, kGlUnsignedInt = 0x1405, kGlFloat = 0x1406;
  constexpr u32 kGlTriangles = 4, kGlStaticDraw = 0x88E4;
  const u32 names = guest_.Alloc(4);
  guest_.Call("glGenBuffers", {1, names});
  const u32 buffer = guest_.Word(names);
  // Three vertices of two floats at the very end of guest memory.
  guest_.Call("glVertexAttribPointer", {0, 2, kGlFloat, 0, 0, 0xFFFFFFFFu - 23});
  guest_.Call("glEnableVertexAttribArray", {0});
  guest_.Call("glBindBuffer", {kGlElementArrayBuffer, buffer});

  struct Case {
    const char* name;
    std::vector<u32> indices;  // empty: storage without data
    u32 offset;
    bool drawn;
  };
  const Case cases[] = {
      {"indices within the array", {7, 0, 1, 2}, 4, true},
      {"an index past the array", {0, 1, 3}, 0, false},
      {"the index past the array is not drawn", {0, 1, 2, 9}, 0, true},
      {"storage without data", {}, 0, false},
      {"a range past the buffer's data", {0, 1, 2}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const u32 size = c.indices.empty() ? 16 : static_cast<u32>(c.indices.size() * 4);
    u32 data = 0;
    if (!c.indices.empty()) {
      data = guest_.Alloc(size);
      std::memcpy(guest_.mem() + data, c.indices.data(), size);
    }
    guest_.Call("glBufferData", {kGlElementArrayBuffer, size, data, kGlStaticDraw});
    host_.draws.clear();
    testing::internal::CaptureStderr();
    guest_.Call("glDrawElements", {kGlTriangles, 3, kGlUnsignedInt, c.offset});
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.drawn) {
      EXPECT_EQ(host_.draws, std::vector<uintptr_t>{c.offset}) << "the offset is passed as is";
      EXPECT_EQ(log, "");
    } else {
      EXPECT_TRUE(host_.draws.empty());
      EXPECT_EQ(Count(log, "[E] [emu2/gl] glDrawElements: "), 1u) << log;
    }
  }
  // Deleting the buffer forgets its data.
  guest_.Call("glBufferData",
              {kGlElementArrayBuffer, 12, guest_.PutWords({0, 1, 2}), kGlStaticDraw});
  EXPECT_NE(gl_.ElementData(buffer), nullptr);
  guest_.Call("glDeleteBuffers", {1, names});
  EXPECT_EQ(gl_.ElementData(buffer), nullptr);
}

TEST(GlPassthroughWithoutBackend, GivesNamesAndFallbackAnswers) {
  GlPassthrough gl(nullptr);
  GuestCaller guest;
  ScopedPassthrough installed(guest.emulator(), &gl);

  const u32 names = guest.Alloc(8);
  guest.Call("glGenTextures", {2, names});
  EXPECT_EQ(guest.Word(names), 1u);
  EXPECT_EQ(guest.Word(names + 4), 2u);
  EXPECT_EQ(gl.names(GlObjectKind::kTexture).size(), 2u);
  EXPECT_EQ(gl.names(GlObjectKind::kTexture).ToHost(1), 0u);
  EXPECT_EQ(guest.Call("glCreateShader", {0x8B31}), 1u);
  EXPECT_EQ(guest.Call("glCreateShader", {0x8B30}), 2u);
  EXPECT_EQ(guest.Call("glCreateProgram", {}), 1u);
  guest.Call("glDeleteProgram", {1});
  EXPECT_EQ(gl.names(GlObjectKind::kProgram).size(), 0u);

  const u32 value = guest.PutWords({0xAAAA});
  struct IvCase {
    const char* import;
    u32 pname;
    u32 expected;
  };
  for (const IvCase& c : {IvCase{"glGetShaderiv", 0x8B81, 1}, IvCase{"glGetShaderiv", 0x8B82, 1},
                          IvCase{"glGetShaderiv", 0x8B84, 0}, IvCase{"glGetProgramiv", 0x8B82, 1},
                          IvCase{"glGetProgramiv", 0x8B81, 0}}) {
    guest.Call(c.import, {1, c.pname, value});
    EXPECT_EQ(guest.Word(value), c.expected) << c.import << " 0x" << std::hex << c.pname;
  }

  guest.Call("glActiveTexture", {0x84C3});
  struct IntCase {
    u32 pname;
    std::vector<u32> expected;
  };
  const IntCase cases[] = {{0x0D33, {4096}},   {0x84E8, {4096}}, {0x0D3A, {4096, 4096}},
                           {0x84E0, {0x84C3}}, {0x8869, {16}},   {0x8872, {8}},
                           {0x8B4C, {8}},      {0x8B4D, {8}},    {0x8CDF, {1}},
                           {0x0BA2, {0}},  // the viewport: anything else is one 0
                           {0x8CA6, {0}}};
  for (const IntCase& c : cases) {
    const u32 out = guest.PutWords({0xEEEE, 0xEEEE, 0xEEEE});
    guest.Call("glGetIntegerv", {c.pname, out});
    for (u32 k = 0; k < 3; ++k) {
      const u32 want = k < c.expected.size() ? c.expected[k] : 0xEEEE;
      EXPECT_EQ(guest.Word(out + 4 * k), want)
          << "pname 0x" << std::hex << c.pname << " value " << k;
    }
  }

  EXPECT_EQ(guest.Call("glGetUniformLocation", {1, guest.PutString("u")}), 0xFFFFFFFFu);
  EXPECT_EQ(guest.Call("glGetUniformLocation", {1, 0}), 0xFFFFFFFFu);
  EXPECT_EQ(guest.Call("glGetError", {}), 0u);
  EXPECT_EQ(guest.Call("glCheckFramebufferStatus", {0x8D40}), 0u);
  const u32 log = guest.PutString("stale");
  guest.Call("glGetShaderInfoLog", {1, 6, 0, log});
  EXPECT_EQ(guest.Word(log) & 0xFF, 0u);  // an empty string
  EXPECT_EQ(emu2::CurrentHostRenderbuffer(), 0u);
}

TEST(GlImportTable, AnswersEveryImportByNameAndSymbol) {
  std::set<std::string> seen;
  for (const emu2::GlImport& row : emu2::GlImports()) {
    EXPECT_TRUE(std::string(row.name).starts_with("gl")) << row.name;
    EXPECT_TRUE(seen.insert(row.name).second) << "twice: " << row.name;
    EXPECT_EQ(emu2::FindGlImport(row.name), row.fn);
    EXPECT_EQ(emu2::FindGlImport(("_" + std::string(row.name)).c_str()), row.fn);
  }
  for (const char* name : {"glGenTextures", "glBindFramebuffer", "glShaderSource", "glTexImage2D",
                           "glUniformMatrix4fv", "glUniform4f", "glDepthMask", "glReadPixels",
                           "glRenderbufferStorageMultisampleAPPLE", "glDiscardFramebufferEXT",
                           "glResolveMultisampleFramebufferAPPLE"}) {
    EXPECT_TRUE(seen.count(name)) << name;
  }
  EXPECT_EQ(seen.size(), 61u);
  EXPECT_EQ(emu2::FindGlImport("glDrawRangeElements"), nullptr);
  EXPECT_EQ(emu2::FindGlImport("__glClear"), nullptr);
  EXPECT_EQ(emu2::FindGlImport(nullptr), nullptr);
}

// The hand-written rewrite gives what the two regular expressions give, and survives white
// space runs that make the regex engine recurse too deeply.
TEST(StripPrecisionQualifiers, MatchesTheTwoRegularExpressions) {
  const std::regex statement(R"(\bprecision\s+(?:lowp|mediump|highp)\s+(?:float|int)\s*;\s*)");
  const std::regex qualifier(R"(\b(lowp|mediump|highp)\b\s*)");
  auto by_regex = [&](const std::string& s) {
    return std::regex_replace(std::regex_replace(s, statement, ""), qualifier, "");
  };
  const std::string cases[] = {
      "precision mediump float;\nvarying lowp vec4 v_colour;\n",
      "precision highp int ;  \n\tprecision lowp float;uniform mediump vec2 u;",
      "xprecision mediump float;",  // no word boundary before it
      "precision mediump floaty;",  // not a statement: only the qualifier goes
      "precision\tlowp\n\nfloat\n;\n\nvoid main(){}",
      "precisionmediump float;",  // needs white space after "precision"
      "uniform highp_thing a; lowp",
      "lowpx highp\n",
      "_lowp lowp_ (highp)vec4",
      "mediump",
      "",
      "precision mediump float",  // no semicolon
      "varying lowp  vec2 a; varying highp vec2 b;",
  };
  for (const std::string& s : cases) {
    EXPECT_EQ(emu2::StripPrecisionQualifiers(s), by_regex(s)) << "source: " << s;
  }
  EXPECT_EQ(emu2::StripPrecisionQualifiers(cases[0]), "varying vec4 v_colour;\n");

  const std::string spaced = "varying highp" + std::string(200000, ' ') + "vec2 v;";
  EXPECT_EQ(emu2::StripPrecisionQualifiers(spaced), "varying vec2 v;");
}

}  // namespace
}  // namespace gles_test
