// The passthrough on a real host GL (EGL pbuffer, Mesa): guest code's calls, made through the
// import table with arguments in registers and on a guest stack, drive the host context.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/linux/gl_backend_linux.h"
#include "tests/runtime/core/abi/gles/gl_test_support.h"
#include "tests/support/headless_egl.h"

namespace gles_test {
namespace {

using emu2::GlObjectKind;
using emu2::GlPassthrough;
using test_support::HeadlessEglAvailable;

// Uses highp and lowp qualifiers, so it only compiles unchanged on a host that accepts them.
// v_tint is always white, so the drawn colour is exactly u_colour. a_position gets location 0 from
// LinkColourProgram's glBindAttribLocation before the link.
constexpr const char* kVertexShader = R"(
attribute highp vec2 a_position;
varying lowp vec4 v_tint;
void main() {
  v_tint = vec4(1.0);
  gl_Position = vec4(a_position, 0.0, 1.0);
})";

// Opens with a precision statement and a lowp uniform, the forms NoPrecisionBackend makes the
// passthrough strip. Its output u_colour * v_tint equals u_colour because the vertex shader sets
// v_tint to 1.
constexpr const char* kFragmentShader = R"(
precision mediump float;
uniform lowp vec4 u_colour;
varying lowp vec4 v_tint;
void main() {
  gl_FragColor = u_colour * v_tint;
})";

// A guest framebuffer with a colour renderbuffer, as an iOS guest makes them: both generated
// and bound, the renderbuffer given storage by the import `storage` (its arguments after the
// target), then attached to colour attachment 0. Answers the framebuffer's name; the
// renderbuffer's goes to *renderbuffer.
u32 SetUpColourFramebuffer(GuestCaller& guest, const char* storage, std::vector<u32> storage_args,
                           u32* renderbuffer = nullptr) {
  // Eight guest bytes hold the two generated names: the framebuffer's at names and the
  // renderbuffer's at names + 4. Both are read back as guest names, not host ones.
  const u32 names = guest.Alloc(8);
  guest.Call("glGenFramebuffers", {1, names});
  guest.Call("glGenRenderbuffers", {1, names + 4});
  const u32 fb = guest.Word(names), rb = guest.Word(names + 4);
  guest.Call("glBindFramebuffer", {GL_FRAMEBUFFER, fb});
  guest.Call("glBindRenderbuffer", {GL_RENDERBUFFER, rb});
  // Callers pass the storage arguments without the target, so GL_RENDERBUFFER is put in front. For
  // example {GL_RGBA8_OES, 16, 16} becomes glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES,
  // 16, 16), and the multisample call gets {GL_RENDERBUFFER, 4, GL_RGBA8_OES, 16, 16}.
  storage_args.insert(storage_args.begin(), GL_RENDERBUFFER);
  guest.Call(storage, std::move(storage_args));
  // The attachment is made while both objects are still bound, and the framebuffer stays bound on
  // return. Clears and reads that follow therefore go to it.
  guest.Call("glFramebufferRenderbuffer",
             {GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb});
  // The renderbuffer's name is optional output; a null pointer skips it.
  if (renderbuffer != nullptr) *renderbuffer = rb;
  return fb;
}

// A GL backend that passes everything to another one but says its GLSL takes no precision
// qualifiers.
class NoPrecisionBackend : public emu2::GLBackend {
 public:
  // Keeps only a reference, so the wrapped backend must outlive this one. In the tests that is the
  // fixture's backend_.
  explicit NoPrecisionBackend(emu2::GLBackend& inner) : inner_(inner) {}
  bool EnsureWindow(uint32_t w, uint32_t h, const char* t) override {
    return inner_.EnsureWindow(w, h, t);
  }
  void MakeCurrent() override { inner_.MakeCurrent(); }
  void Present() override { inner_.Present(); }
  // Not forwarded: ticks stop here instead of reaching the wrapped backend.
  void FrameTick() override {}
  HostProc GetProcAddress(const char* name) override { return inner_.GetProcAddress(name); }
  uint32_t DefaultFramebuffer() override { return inner_.DefaultFramebuffer(); }
  // The one override that changes behaviour. The QualifiersAreStripped test expects the host to
  // receive shader source without precision statements or qualifiers when this answers false.
  bool SupportsPrecisionQualifiers() override { return false; }
  void GetDrawableSize(int32_t* w, int32_t* h) override { inner_.GetDrawableSize(w, h); }
  void SetDrawableSize(uint32_t w, uint32_t h) override { inner_.SetDrawableSize(w, h); }
  bool PollEvent(emu2::InputEvent* out) override { return inner_.PollEvent(out); }

 private:
  emu2::GLBackend& inner_;
};

// Each test runs the passthrough over a 16 by 16 pbuffer of a real host EGL context. Guest calls
// go through guest_, while host state is checked directly with the host's own GL entry points.
class GuestGL : public testing::Test {
 protected:
  // Side of the square drawable in pixels; a full RGBA read is 16 * 16 * 4 = 1024 bytes.
  static constexpr int32_t kSize = 16;

  // Without a headless EGL display the test is skipped, not failed. The drawable size is set
  // before EnsureWindow so the window is created at 16 by 16.
  void SetUp() override {
    std::string why;
    if (!HeadlessEglAvailable(&why)) GTEST_SKIP() << why;
    backend_.AttachPbuffer();
    backend_.SetDrawableSize(kSize, kSize);
    ASSERT_TRUE(backend_.EnsureWindow(kSize, kSize, "test"));
    // By default the passthrough runs on the real backend; some tests later swap in a wrapping
    // backend.
    UsePassthroughOn(&backend_);
  }

  // The old ScopedPassthrough is released first because it was installed with a pointer to the old
  // gl_. Assigning gl_ destroys that passthrough, so the scope must end before it does.
  void UsePassthroughOn(emu2::GLBackend* backend) {
    installed_.reset();
    gl_ = std::make_unique<GlPassthrough>(backend);
    installed_ = std::make_unique<ScopedPassthrough>(guest_.emulator(), gl_.get());
  }

  // Makes the backend's context current before calling host GL directly. Starts at -1 so a query
  // that writes nothing is visible.
  GLint HostInt(GLenum pname) {
    backend_.MakeCurrent();
    GLint value = -1;
    glGetIntegerv(pname, &value);
    return value;
  }
  // Translates a guest object name to the passthrough's host name for that kind, so host queries
  // can be compared against guest objects.
  u32 Host(GlObjectKind kind, u32 guest) { return gl_->names(kind).ToHost(guest); }

  // The on-screen target as an iOS guest makes it, with single-sample storage, and a viewport
  // over all of it. Answers the guest's framebuffer name; its renderbuffer name goes to
  // *renderbuffer.
  u32 SetUpScreen(u32* renderbuffer = nullptr) {
    // Single-sample RGBA8 storage of kSize square. The tests check that the passthrough then
    // reports this framebuffer as screen_framebuffer().
    const u32 fb = SetUpColourFramebuffer(guest_, "glRenderbufferStorage",
                                          {GL_RGBA8_OES, kSize, kSize}, renderbuffer);
    // Covers the whole drawable, so the triangle tests' centre pixel (8, 8) lies inside the
    // viewport.
    guest_.Call("glViewport", {0, 0, kSize, kSize});
    return fb;
  }

  // A guest shader compiled from the given pieces (lengths: none, or one per piece, -1 for
  // "up to the NUL").
  u32 CompileShader(u32 type, const std::vector<std::string>& pieces,
                    const std::vector<int32_t>& lengths = {}) {
    // Each piece is copied into guest memory as its own string, and the pointers are stored as
    // consecutive guest words at strings.
    const u32 shader = guest_.Call("glCreateShader", {type});
    const u32 strings = guest_.Alloc(static_cast<u32>(pieces.size()) * 4);
    for (size_t k = 0; k < pieces.size(); ++k) {
      emu2::StoreU32(guest_.mem(), strings + 4 * static_cast<u32>(k), guest_.PutString(pieces[k]));
    }
    // A length array of 0 is a null pointer, meaning every piece runs up to its NUL. When lengths
    // are given, -1 is stored as the word 0xFFFFFFFF.
    u32 length_array = 0;
    if (!lengths.empty()) {
      length_array = guest_.Alloc(static_cast<u32>(lengths.size()) * 4);
      for (size_t k = 0; k < lengths.size(); ++k) {
        emu2::StoreU32(guest_.mem(), length_array + 4 * static_cast<u32>(k),
                       static_cast<u32>(lengths[k]));
      }
    }
    // Uses the standard four-argument form: shader, piece count, guest address of the pointer
    // array, guest address of the lengths or 0.
    guest_.Call("glShaderSource", {shader, static_cast<u32>(pieces.size()), strings, length_array});
    guest_.Call("glCompileShader", {shader});
    return shader;
  }

  // The output word is preset to 0xEEEE so a query that writes nothing cannot pass as status 0 or
  // 1.
  u32 GuestStatus(const char* import, u32 object, u32 pname) {
    const u32 out = guest_.PutWords({0xEEEE});
    guest_.Call(import, {object, pname, out});
    return guest_.Word(out);
  }

  // The drawing program: attribute 0 a_position, uniform u_colour. Answers the guest name.
  u32 LinkColourProgram() {
    // Both shader sources carry precision qualifiers, so this program also exercises the qualifier
    // handling.
    const u32 vs = CompileShader(GL_VERTEX_SHADER, {kVertexShader});
    const u32 fs = CompileShader(GL_FRAGMENT_SHADER, {kFragmentShader});
    const u32 program = guest_.Call("glCreateProgram", {});
    guest_.Call("glAttachShader", {program, vs});
    guest_.Call("glAttachShader", {program, fs});
    // Pins a_position to location 0; the draw tests enable and point attribute 0.
    guest_.Call("glBindAttribLocation", {program, 0, guest_.PutString("a_position")});
    guest_.Call("glLinkProgram", {program});
    // Deleting the shaders after the link leaves the linked program usable.
    guest_.Call("glDeleteShader", {vs});
    guest_.Call("glDeleteShader", {fs});
    return program;
  }

  // The whole drawable read back through the guest's glReadPixels: RGBA, bottom row first.
  std::vector<uint8_t> ReadPixels() {
    // The buffer sits in guest memory, and the bytes are copied out after the guest's glReadPixels
    // fills it.
    const u32 pixels = guest_.Alloc(kSize * kSize * 4);
    guest_.Call("glReadPixels", {0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels});
    return std::vector<uint8_t>(guest_.mem() + pixels, guest_.mem() + pixels + kSize * kSize * 4);
  }
  // Rows are kSize pixels of 4 bytes. For example (15, 15) is at (15 * 16 + 15) * 4 = 1020, the
  // last pixel, and y = 0 is the bottom row.
  static std::array<uint8_t, 4> Pixel(const std::vector<uint8_t>& rgba, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
  }

  // The real host backend; wrapping backends in some tests forward to it and so share its context.
  emu2::LinuxGLBackend backend_;
  GuestCaller guest_;
  // Declared before installed_, so installed_ is destroyed first at the end of each test, which is
  // the order UsePassthroughOn also keeps.
  std::unique_ptr<GlPassthrough> gl_;
  std::unique_ptr<ScopedPassthrough> installed_;
};

TEST_F(GuestGL, GuestNamesMapToDistinctHostObjectsAndBack) {
  const u32 names = guest_.Alloc(12);
  // Guest names for a kind start at 1, so the three textures are guest 1, 2 and 3. Their host
  // names must all differ and be nonzero.
  guest_.Call("glGenTextures", {3, names});
  const u32 h1 = Host(GlObjectKind::kTexture, 1), h2 = Host(GlObjectKind::kTexture, 2),
            h3 = Host(GlObjectKind::kTexture, 3);
  EXPECT_NE(h1, 0u);
  EXPECT_NE(h1, h2);
  EXPECT_NE(h2, h3);
  EXPECT_NE(h1, h3);

  guest_.Call("glBindTexture", {GL_TEXTURE_2D, 2});
  // Binding guest texture 2 binds its host texture h2 on the host.
  EXPECT_EQ(HostInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(h2));
  EXPECT_TRUE(glIsTexture(h2));
  // Deleting guest 2 deletes h2 on the host, and the host's binding falls back to 0.
  guest_.Call("glDeleteTextures", {1, guest_.PutWords({2})});
  EXPECT_FALSE(glIsTexture(h2));
  EXPECT_EQ(HostInt(GL_TEXTURE_BINDING_2D), 0);
  guest_.Call("glBindTexture", {GL_TEXTURE_2D, 9});  // never generated: host texture 0
  EXPECT_EQ(HostInt(GL_TEXTURE_BINDING_2D), 0);
  guest_.Call("glBindTexture", {GL_TEXTURE_2D, 3});
  EXPECT_EQ(HostInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(h3));

  // Buffers: the host binds the host name, the guest's query answers the guest name.
  guest_.Call("glGenBuffers", {2, names});
  // Buffers have their own name sequence: they start at 1 again even though textures already used
  // 1 to 3, so the second buffer is guest 2.
  ASSERT_EQ(guest_.Word(names + 4), 2u);
  guest_.Call("glBindBuffer", {GL_ARRAY_BUFFER, 2});
  guest_.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 1});
  EXPECT_EQ(HostInt(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(Host(GlObjectKind::kBuffer, 2)));
  const u32 out = guest_.Alloc(4);
  // The guest's binding queries are translated back from host names to guest names.
  guest_.Call("glGetIntegerv", {GL_ARRAY_BUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), 2u);
  guest_.Call("glGetIntegerv", {GL_ELEMENT_ARRAY_BUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), 1u);
  // Deleting the bound buffer unbinds it for the guest as for the host.
  guest_.Call("glDeleteBuffers", {1, guest_.PutWords({2})});
  guest_.Call("glGetIntegerv", {GL_ARRAY_BUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), 0u);
  EXPECT_EQ(HostInt(GL_ARRAY_BUFFER_BINDING), 0);
  // The host itself has recorded no error from any of the calls above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GuestGL, ScreenFramebufferIsTheLayerAndNameZeroIsHostZero) {
  u32 rb = 0;
  const u32 fb = SetUpScreen(&rb);
  // The backend's default framebuffer stands for the layer on screen. The guest's screen
  // framebuffer is bound to it rather than to a host object of its own.
  const GLint layer = static_cast<GLint>(backend_.DefaultFramebuffer());
  EXPECT_EQ(gl_->screen_framebuffer(), fb);
  EXPECT_EQ(HostInt(GL_FRAMEBUFFER_BINDING), layer);
  // The guest renderbuffer is still the host's current renderbuffer after the setup.
  EXPECT_EQ(emu2::CurrentHostRenderbuffer(), Host(GlObjectKind::kRenderbuffer, rb));
  EXPECT_EQ(guest_.Call("glCheckFramebufferStatus", {GL_FRAMEBUFFER}),
            static_cast<u32>(GL_FRAMEBUFFER_COMPLETE));
  const u32 out = guest_.Alloc(4);
  // Even though the host has the layer bound, the guest reads back its own framebuffer and
  // renderbuffer names.
  guest_.Call("glGetIntegerv", {GL_FRAMEBUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), fb);
  guest_.Call("glGetIntegerv", {GL_RENDERBUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), rb);

  // The guest's depth buffer for its screen is not attached to the layer.
  backend_.MakeCurrent();
  // Records which depth attachment the layer had before the guest attaches its own.
  GLint layer_depth = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &layer_depth);
  const u32 depth_name = guest_.Alloc(4);
  guest_.Call("glGenRenderbuffers", {1, depth_name});
  const u32 depth = guest_.Word(depth_name);
  guest_.Call("glBindRenderbuffer", {GL_RENDERBUFFER, depth});
  // The guest gives a depth renderbuffer storage and attaches it to its screen framebuffer. The
  // checks below show the layer keeps its previous depth attachment.
  guest_.Call("glRenderbufferStorage", {GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kSize, kSize});
  guest_.Call("glFramebufferRenderbuffer",
              {GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth});
  GLint after = 0;
  backend_.MakeCurrent();
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &after);
  EXPECT_EQ(after, layer_depth);
  EXPECT_NE(after, static_cast<GLint>(Host(GlObjectKind::kRenderbuffer, depth)));

  // Guest framebuffer 0 binds host framebuffer 0, not the layer.
  guest_.Call("glBindFramebuffer", {GL_FRAMEBUFFER, 0});
  EXPECT_EQ(HostInt(GL_FRAMEBUFFER_BINDING), 0);
  guest_.Call("glGetIntegerv", {GL_FRAMEBUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), 0u);
  // Binding the screen framebuffer again returns to the layer.
  guest_.Call("glBindFramebuffer", {GL_FRAMEBUFFER, fb});
  EXPECT_EQ(HostInt(GL_FRAMEBUFFER_BINDING), layer);

  // A clear through the guest path lands in the layer framebuffer and reads back through it.
  guest_.Call("glClearColor", {F(0), F(0), F(1), F(1)});
  guest_.Call("glClear", {GL_COLOR_BUFFER_BIT});
  const std::vector<uint8_t> rgba = ReadPixels();
  // Opposite corners of the drawable, so the clear covered all of it.
  EXPECT_EQ(Pixel(rgba, 0, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(Pixel(rgba, 15, 15), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  emu2::Frame frame;
  ASSERT_TRUE(backend_.ReadFrame(&frame));  // what the backend shows
  // The first pixel of the frame the backend shows: byte 2 holds blue and byte 0 red.
  EXPECT_EQ(frame.rgba[2], 255);
  EXPECT_EQ(frame.rgba[0], 0);
  EXPECT_EQ(guest_.Call("glGetError", {}), 0u);
}

TEST_F(GuestGL, ShadersWithPrecisionQualifiersCompileAndLink) {
  // Any failed compile or link is logged to stderr, so capturing it checks that none failed.
  testing::internal::CaptureStderr();
  const u32 program = LinkColourProgram();
  // Pieces with explicit lengths are taken at those lengths, not up to a NUL.
  const std::string body = "void main() { gl_FragColor = vec4(1.0); }";
  // The first piece is taken at 25 bytes, exactly "precision mediump float;\n", and the second at
  // the body's length. Both trailing "JUNK" suffixes are therefore left out.
  const u32 pieces =
      CompileShader(GL_FRAGMENT_SHADER, {"precision mediump float;\nJUNK", body + "JUNK"},
                    {25, static_cast<int32_t>(body.size())});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(GuestStatus("glGetProgramiv", program, GL_LINK_STATUS), 1u);
  EXPECT_EQ(GuestStatus("glGetShaderiv", pieces, GL_COMPILE_STATUS), 1u);
  guest_.Call("glUseProgram", {program});
  // Using the guest program makes its host program current; the guest's own query below answers
  // the guest name.
  EXPECT_EQ(HostInt(GL_CURRENT_PROGRAM), static_cast<GLint>(Host(GlObjectKind::kProgram, program)));
  const u32 out = guest_.Alloc(4);
  guest_.Call("glGetIntegerv", {GL_CURRENT_PROGRAM, out});
  EXPECT_EQ(guest_.Word(out), program);
  // glGetUniformLocation answers -1, seen as 0xFFFFFFFF in the guest's result word, only for the
  // unknown uniform.
  EXPECT_NE(guest_.Call("glGetUniformLocation", {program, guest_.PutString("u_colour")}),
            0xFFFFFFFFu);
  EXPECT_EQ(guest_.Call("glGetUniformLocation", {program, guest_.PutString("u_none")}),
            0xFFFFFFFFu);
}

TEST_F(GuestGL, QualifiersAreStrippedForAHostThatRefusesThem) {
  // Wraps the real backend, so the same host context is used and the host shader source can be
  // read through it.
  NoPrecisionBackend strict(backend_);
  UsePassthroughOn(&strict);
  // The source comes in two pieces, the first holding a precision statement and a lowp qualifier.
  const u32 shader =
      CompileShader(GL_VERTEX_SHADER, {"precision mediump float;\nvarying lowp vec4 v;\n",
                                       "void main() { v = vec4(1.0); gl_Position = v; }"});
  EXPECT_EQ(GuestStatus("glGetShaderiv", shader, GL_COMPILE_STATUS), 1u);
  // A zeroed 256-byte buffer, so the host's source string is always NUL-terminated in it.
  char source[256] = {};
  backend_.MakeCurrent();
  glGetShaderSource(Host(GlObjectKind::kShader, shader), sizeof(source), nullptr, source);
  // The precision statement and its newline are gone, "lowp " is removed, and the two pieces are
  // joined.
  EXPECT_STREQ(source, "varying vec4 v;\nvoid main() { v = vec4(1.0); gl_Position = v; }");
}

TEST_F(GuestGL, FailedCompilesAndLinksAreLoggedUpToTheCap) {
  testing::internal::CaptureStderr();
  // A program without a fragment shader does not link.
  const u32 program = guest_.Call("glCreateProgram", {});
  guest_.Call("glAttachShader", {program, CompileShader(GL_VERTEX_SHADER, {kVertexShader})});
  guest_.Call("glLinkProgram", {program});
  std::vector<u32> broken;
  // Nine failing compiles follow the link failure, so together they exceed the cap of eight log
  // lines.
  for (int k = 0; k < 9; ++k) {
    broken.push_back(
        CompileShader(GL_FRAGMENT_SHADER, {"void main() { gl_FragColor = nonsense; }"}));
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // The link failure line names the host object, and its host info log follows the colon.
  EXPECT_EQ(Count(log, "[E] [emu2/gl] program link FAILED (host obj " +
                           std::to_string(Host(GlObjectKind::kProgram, program)) + "): "),
            1u)
      << log;
  EXPECT_EQ(Count(log, "shader compile FAILED"), 7u) << log;  // 1 + 7 = the cap of 8
  EXPECT_EQ(Count(log, "[E] [emu2/gl] shader compile FAILED (host obj " +
                           std::to_string(Host(GlObjectKind::kShader, broken[0])) + "): "),
            1u);
  // broken[7] is the eighth compile failure and the ninth failure overall, past the cap, so it is
  // not logged.
  EXPECT_EQ(Count(log, "(host obj " + std::to_string(Host(GlObjectKind::kShader, broken[7])) + ")"),
            0u);
  EXPECT_NE(log.find("nonsense"), std::string::npos);  // the host's info log is in the line

  // The guest's own queries are unaffected.
  EXPECT_EQ(GuestStatus("glGetShaderiv", broken[8], GL_COMPILE_STATUS), 0u);
  EXPECT_EQ(GuestStatus("glGetProgramiv", program, GL_LINK_STATUS), 0u);
  // The length word is preset to 0xEEEE so an untouched length is visible.
  const u32 text = guest_.Alloc(256), length = guest_.PutWords({0xEEEE});
  guest_.Call("glGetShaderInfoLog", {broken[8], 256, length, text});
  EXPECT_GT(guest_.Word(length), 0u);
  // The written length equals the text's strlen, so the terminating NUL is not counted.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(guest_.mem() + text)), guest_.Word(length));
}

// Draws a triangle in the colour (0.25, 0.5, 1, 1) over a red clear; `draw` sets up the vertex
// data its own way and draws.
struct DrawCase {
  // Shown through SCOPED_TRACE when a case fails.
  const char* name;
  // Runs with the colour program in use, the colour uniform set and attribute 0 enabled.
  std::function<void(GuestCaller&)> draw;
};

TEST_F(GuestGL, DrawsATriangleFromGuestMemory) {
  // The corners (-0.5, -0.5), (0.5, -0.5) and (0, 0.5) enclose the drawable's centre.
  const std::initializer_list<float> kTriangle = {-0.5f, -0.5f, 0.5f, -0.5f, 0.0f, 0.5f};
  const DrawCase cases[] = {
      {"client array, glDrawArrays",
       [&](GuestCaller& g) {
         // With no buffer bound and stride 0, the pointer argument is a guest address of tightly
         // packed floats.
         g.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, g.PutFloats(kTriangle)});
         g.Call("glDrawArrays", {GL_TRIANGLES, 0, 3});
       }},
      {"buffer, glDrawArrays",
       [&](GuestCaller& g) {
         const u32 name = g.Alloc(4);
         g.Call("glGenBuffers", {1, name});
         g.Call("glBindBuffer", {GL_ARRAY_BUFFER, g.Word(name)});
         // 24 bytes are 6 floats, the three two-float vertices.
         g.Call("glBufferData", {GL_ARRAY_BUFFER, 24, g.PutFloats(kTriangle), GL_STATIC_DRAW});
         // With a buffer bound, the last argument 0 is an offset into it; 8 is the stride of two
         // floats.
         g.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 8, 0});
         g.Call("glDrawArrays", {GL_TRIANGLES, 0, 3});
         // Unbinding keeps later cases from treating their client pointers as buffer offsets.
         g.Call("glBindBuffer", {GL_ARRAY_BUFFER, 0});
       }},
      {"client arrays, glDrawElements",
       [&](GuestCaller& g) {
         // Vertex 0 is unused; the indices pick 3, 1, 2.
         const u32 vertices = g.PutFloats({9, 9, 0.5f, -0.5f, 0.0f, 0.5f, -0.5f, -0.5f});
         // With a stride of 8, vertex 1 is (0.5, -0.5), vertex 2 is (0, 0.5) and vertex 3 is
         // (-0.5, -0.5), the same triangle.
         g.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 8, vertices});
         // Eight bytes hold the three 16-bit indices, which are 6 bytes.
         const u32 indices = g.Alloc(8);
         const uint16_t list[] = {3, 1, 2};
         std::memcpy(g.mem() + indices, list, sizeof(list));
         g.Call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices});
       }},
      {"client arrays, 32-bit indices from an element buffer",
       [&](GuestCaller& g) {
         const u32 vertices = g.PutFloats({9, 9, 0.5f, -0.5f, 0.0f, 0.5f, -0.5f, -0.5f});
         g.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 8, vertices});
         const u32 name = g.Alloc(4);
         g.Call("glGenBuffers", {1, name});
         g.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, g.Word(name)});
         g.Call("glBufferData",
                {GL_ELEMENT_ARRAY_BUFFER, 16, g.PutWords({0, 3, 1, 2}), GL_STATIC_DRAW});
         // The offset of 4 bytes skips the first 32-bit index 0, so the indices read are 3, 1 and
         // 2.
         g.Call("glDrawElements", {GL_TRIANGLES, 3, GL_UNSIGNED_INT, 4});  // from the second
         g.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0});
       }},
  };
  SetUpScreen();
  const u32 program = LinkColourProgram();
  guest_.Call("glUseProgram", {program});
  const u32 colour = guest_.Call("glGetUniformLocation", {program, guest_.PutString("u_colour")});
  // u_colour becomes (0.25, 0.5, 1, 1).
  guest_.Call("glUniform4f", {colour, F(0.25f), F(0.5f), F(1.0f), F(1.0f)});  // w on the stack
  guest_.Call("glEnableVertexAttribArray", {0});
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing to red before each case means a draw that did nothing leaves the centre red.
    guest_.Call("glClearColor", {F(1), F(0), F(0), F(1)});
    guest_.Call("glClear", {GL_COLOR_BUFFER_BIT});
    testing::internal::CaptureStderr();
    // A draw that was refused or failed would log to stderr, which must stay empty.
    c.draw(guest_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(guest_.Call("glGetError", {}), 0u);
    const std::vector<uint8_t> rgba = ReadPixels();
    // 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5, hence 64 and 128 within 1, and blue stays 255.
    const std::array<uint8_t, 4> inside = Pixel(rgba, kSize / 2, kSize / 2);
    EXPECT_NEAR(inside[0], 64, 1);
    EXPECT_NEAR(inside[1], 128, 1);
    EXPECT_EQ(inside[2], 255);
    // The top-left pixel (0, 15) lies outside the triangle and keeps the red clear.
    EXPECT_EQ(Pixel(rgba, 0, kSize - 1), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  }
}

TEST_F(GuestGL, VertexPointerIsAnOffsetOnlyWhileTheHostHasABufferBound) {
  // Reads attribute 1's pointer straight from the host, showing what the passthrough gave it.
  auto host_pointer = [&]() {
    backend_.MakeCurrent();
    void* p = nullptr;
    glGetVertexAttribPointerv(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &p);
    return reinterpret_cast<uintptr_t>(p);
  };
  // Host address of guest address 0; client pointers become this base plus the guest address.
  const uintptr_t base = reinterpret_cast<uintptr_t>(guest_.mem());
  const u32 name = guest_.Alloc(4);
  guest_.Call("glGenBuffers", {1, name});
  guest_.Call("glBindBuffer", {GL_ARRAY_BUFFER, guest_.Word(name)});
  // While a guest buffer is bound, 0x20 reaches the host unchanged as an offset.
  guest_.Call("glVertexAttribPointer", {1, 2, GL_FLOAT, 0, 0, 0x20});
  EXPECT_EQ(host_pointer(), 0x20u);
  guest_.Call("glBindBuffer", {GL_ARRAY_BUFFER, 0});
  // With no buffer bound, the same 0x20 becomes base + 0x20.
  guest_.Call("glVertexAttribPointer", {1, 2, GL_FLOAT, 0, 0, 0x20});
  EXPECT_EQ(host_pointer(), base + 0x20);
  // A name that was never generated binds no host buffer: the pointer is a guest address.
  guest_.Call("glBindBuffer", {GL_ARRAY_BUFFER, 4242});
  guest_.Call("glVertexAttribPointer", {1, 2, GL_FLOAT, 0, 0, 0x40});
  EXPECT_EQ(host_pointer(), base + 0x40);
  // None of these pointer calls left a host error.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GuestGL, GetIntegervWritesAsManyValuesAsTheQueryHas) {
  // Sets a known viewport so its four values are predictable.
  guest_.Call("glViewport", {1, 2, 3, 4});
  struct Case {
    GLenum pname;
    GLint count;
  };
  // The number of compressed formats sets how many words GL_COMPRESSED_TEXTURE_FORMATS writes, and
  // it may be 0.
  GLint formats = 0;
  backend_.MakeCurrent();
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &formats);
  for (const Case& c :
       {Case{GL_VIEWPORT, 4}, Case{GL_MAX_TEXTURE_SIZE, 1}, Case{GL_ALIASED_LINE_WIDTH_RANGE, 2},
        Case{GL_DEPTH_RANGE, 2}, Case{GL_COMPRESSED_TEXTURE_FORMATS, formats}}) {
    SCOPED_TRACE(testing::Message() << "pname 0x" << std::hex << c.pname);
    // One word more than the query's count, filled with a sentinel so a write past the values is
    // caught.
    const u32 out = guest_.Alloc(4 * (static_cast<u32>(c.count) + 1));
    for (GLint k = 0; k <= c.count; ++k) emu2::StoreU32(guest_.mem(), out + 4 * k, 0xEEEEEEEE);
    guest_.Call("glGetIntegerv", {c.pname, out});
    // The host buffer has four spare entries so the host query cannot write past it.
    std::vector<GLint> host(static_cast<size_t>(c.count) + 4, 0);
    backend_.MakeCurrent();
    glGetIntegerv(c.pname, host.data());
    for (GLint k = 0; k < c.count; ++k)
      EXPECT_EQ(guest_.Word(out + 4 * k), static_cast<u32>(host[k])) << k;
    EXPECT_EQ(guest_.Word(out + 4 * c.count), 0xEEEEEEEEu);  // nothing beyond
  }
  const u32 viewport = guest_.Alloc(16);
  guest_.Call("glGetIntegerv", {GL_VIEWPORT, viewport});
  // The viewport's third value, the width 3, is at byte offset 8.
  EXPECT_EQ(guest_.Word(viewport + 8), 3u);
}

// Every guest pointer the host would follow is checked against the end of guest memory.
TEST_F(GuestGL, RefusesGuestRangesThatRunPastTheEndOfGuestMemory) {
  constexpr u32 kEnd = 0xFFFFFFFFu;  // last byte of guest memory
  // A linked program and an enabled attribute 0 let the draw cases reach their range checks.
  const u32 program = LinkColourProgram();
  guest_.Call("glUseProgram", {program});
  guest_.Call("glEnableVertexAttribArray", {0});
  const u32 names = guest_.Alloc(4);
  guest_.Call("glGenBuffers", {1, names});
  const u32 buffer = guest_.Word(names);
  // 'a' up to the very end: a string without a NUL.
  std::memset(guest_.mem() + (kEnd - 63), 'a', 64);

  struct Case {
    const char* op;
    std::function<void()> call;
  };
  // Eight bytes in guest range hold the 16-bit indices 0 and 40.
  const u32 in_range_indices = guest_.Alloc(8);
  const uint16_t big_index[] = {0, 40};
  std::memcpy(guest_.mem() + in_range_indices, big_index, sizeof(big_index));
  const Case cases[] = {
      {"glBufferData",
       [&] {
         guest_.Call("glBindBuffer", {GL_ARRAY_BUFFER, buffer});
         // 0x200 bytes are requested from kEnd - 0xFF, where only 0x100 remain. The buffer stays
         // bound, but the host size of 0 shows that no data went in.
         guest_.Call("glBufferData", {GL_ARRAY_BUFFER, 0x200, kEnd - 0xFF, GL_STATIC_DRAW});
         EXPECT_EQ(HostInt(GL_ARRAY_BUFFER_BINDING),
                   static_cast<GLint>(Host(GlObjectKind::kBuffer, buffer)));
         GLint size = -1;
         glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
         EXPECT_EQ(size, 0);
         guest_.Call("glBindBuffer", {GL_ARRAY_BUFFER, 0});
       }},
      {"glTexImage2D",  // 16 x 16 RGBA needs 1024 bytes; 1020 are left
       [&] {
         guest_.Call("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA,
                                      GL_UNSIGNED_BYTE, kEnd - 1019});
       }},
      {"glReadPixels",
       [&] {
         guest_.Call("glReadPixels", {0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, kEnd - 1019});
       }},
      {"glReadPixels",
       [&] {
         // A guest address of 0 is refused as well.
         guest_.Call("glReadPixels", {0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, 0});
       }},
      {"glShaderSource",
       [&] {
         const u32 shader = guest_.Call("glCreateShader", {GL_VERTEX_SHADER});
         // From kEnd - 63 there are 64 'a' bytes and no NUL before guest memory ends.
         guest_.Call("glShaderSource", {shader, 1, guest_.PutWords({kEnd - 63}), 0});
       }},
      {"glShaderSource",
       [&] {
         const u32 shader = guest_.Call("glCreateShader", {GL_VERTEX_SHADER});
         // An explicit length of 65 is one byte more than the 64 left.
         guest_.Call("glShaderSource",
                     {shader, 1, guest_.PutWords({kEnd - 63}), guest_.PutWords({65})});
       }},
      {"glGenTextures",
       [&] {
         // Four names need 16 bytes and only 12 remain, so no texture name is created.
         guest_.Call("glGenTextures", {4, kEnd - 11});
         EXPECT_EQ(gl_->names(GlObjectKind::kTexture).size(), 0u);
       }},
      {"glGetIntegerv",
       [&] {
         // The viewport writes 16 bytes and only 12 remain.
         guest_.Call("glGetIntegerv", {GL_VIEWPORT, kEnd - 11});
       }},
      {"glUniformMatrix4fv",
       [&] {
         // Two 4x4 float matrices are 128 bytes, and only 64 remain.
         guest_.Call("glUniformMatrix4fv", {0, 2, 0, kEnd - 63});
       }},
      {"glGetUniformLocation",
       [&] {
         // A uniform name with no NUL before the end gets location -1.
         EXPECT_EQ(guest_.Call("glGetUniformLocation", {program, kEnd - 63}), 0xFFFFFFFFu);
       }},
      {"glDrawArrays",  // 2 floats a vertex: 32 vertices fit in the last 256 bytes, 33 do not
       [&] {
         guest_.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, kEnd - 255});
         guest_.Call("glDrawArrays", {GL_TRIANGLES, 0, 33});
       }},
      {"glDrawArrays",
       [&] {
         // Pointer 0 with no buffer bound is a null client array.
         guest_.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, 0});
         guest_.Call("glDrawArrays", {GL_TRIANGLES, 0, 3});
       }},
      {"glDrawElements",
       [&] {
         // Two 16-bit indices need 4 bytes from kEnd - 2, where only 3 remain.
         guest_.Call("glDrawElements", {GL_TRIANGLES, 2, GL_UNSIGNED_SHORT, kEnd - 2});
       }},
      {"glDrawElements",  // indices in range, but index 40 is past the vertex data
       [&] {
         // Index 40 needs vertex data up to 40 * 8 + 8 = 328 bytes, but only 256 remain after the
         // pointer.
         guest_.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, kEnd - 255});
         guest_.Call("glDrawElements", {GL_POINTS, 2, GL_UNSIGNED_SHORT, in_range_indices});
       }},
      {"glDrawElements",  // the same with 32-bit indices from an element buffer
       [&] {
         guest_.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, buffer});
         // The passthrough can only find index 40 in a buffer whose contents the guest supplied.
         guest_.Call("glBufferData",
                     {GL_ELEMENT_ARRAY_BUFFER, 8, guest_.PutWords({0, 40}), GL_STATIC_DRAW});
         guest_.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, kEnd - 255});
         guest_.Call("glDrawElements", {GL_POINTS, 2, GL_UNSIGNED_INT, 0});
         guest_.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0});
       }},
      {"glDrawElements",  // 32-bit indices from a buffer whose data the guest never gave
       [&] {
         guest_.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, buffer});
         // A data pointer of 0 gives the buffer storage but no known contents to check the indices
         // against.
         guest_.Call("glBufferData", {GL_ELEMENT_ARRAY_BUFFER, 8, 0, GL_STATIC_DRAW});
         guest_.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, kEnd - 255});
         guest_.Call("glDrawElements", {GL_POINTS, 2, GL_UNSIGNED_INT, 0});
         guest_.Call("glBindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0});
       }},
  };
  // Each refused call logs exactly one line starting with its operation's name and leaves no host
  // error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    testing::internal::CaptureStderr();
    c.call();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(log, std::string("[E] [emu2/gl] ") + c.op + ": "), 1u) << log;
    EXPECT_EQ(Count(log, "\n"), 1u) << log;
    backend_.MakeCurrent();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Ranges that end exactly at the end of guest memory are fine.
  testing::internal::CaptureStderr();
  // kEnd - 1023 leaves exactly the 1024 bytes needed. Likewise 32 vertices of 8 bytes fill the 256
  // bytes from kEnd - 255.
  guest_.Call("glTexImage2D",
              {GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, kEnd - 1023});
  guest_.Call("glVertexAttribPointer", {0, 2, GL_FLOAT, 0, 0, kEnd - 255});
  guest_.Call("glDrawArrays", {GL_POINTS, 0, 32});
  guest_.Call("glReadPixels", {0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, kEnd - 1023});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(guest_.Call("glGetError", {}), 0u);
}

// A GL backend that passes everything to another one but hides the framebuffer blit.
class NoBlitBackend : public NoPrecisionBackend {
 public:
  using NoPrecisionBackend::NoPrecisionBackend;
  // Restores the precision answer, so the only difference from the real backend is the missing
  // blit.
  bool SupportsPrecisionQualifiers() override { return true; }
  HostProc GetProcAddress(const char* name) override {
    // Hides every entry point whose name starts with glBlitFramebuffer, including suffixed
    // variants.
    if (std::string(name).starts_with("glBlitFramebuffer")) return nullptr;
    return NoPrecisionBackend::GetProcAddress(name);
  }
};

// The multisample framebuffer of an iOS guest: a framebuffer with a colour renderbuffer given
// APPLE multisample storage, beside the screen framebuffer. Answers its name.
u32 SetUpMultisample(GuestCaller& guest, int32_t size) {
  // Four samples of RGBA8 at the given size.
  return SetUpColourFramebuffer(guest, "glRenderbufferStorageMultisampleAPPLE",
                                {4, GL_RGBA8_OES, static_cast<u32>(size), static_cast<u32>(size)});
}

// The guest's read and draw framebuffer targets for the APPLE multisample path.
constexpr u32 kReadFramebufferApple = 0x8CA8;
constexpr u32 kDrawFramebufferApple = 0x8CA9;
// The host's read binding (a GL ES 3 query; the test includes only the GL ES 2 headers). The
// draw binding is GL_FRAMEBUFFER_BINDING.
constexpr GLenum kReadFramebufferBinding = 0x8CAA;

TEST_F(GuestGL, ResolveCopiesTheMultisampleFramebufferToTheScreen) {
  const u32 screen = SetUpScreen();
  // The screen is cleared blue first, so a resolve that copied nothing would leave it blue.
  guest_.Call("glClearColor", {F(0), F(0), F(1), F(1)});
  guest_.Call("glClear", {GL_COLOR_BUFFER_BIT});
  const u32 msaa = SetUpMultisample(guest_, kSize);
  EXPECT_EQ(gl_->screen_framebuffer(), screen);  // the second framebuffer is a framebuffer
  EXPECT_EQ(guest_.Call("glCheckFramebufferStatus", {GL_FRAMEBUFFER}),
            static_cast<u32>(GL_FRAMEBUFFER_COMPLETE));
  // This red clear goes to the multisample framebuffer, which is still bound after its setup.
  guest_.Call("glClearColor", {F(1), F(0), F(0), F(1)});
  guest_.Call("glClear", {GL_COLOR_BUFFER_BIT});
  EXPECT_EQ(Pixel(ReadPixels(), 3, 3), (std::array<uint8_t, 4>{255, 0, 0, 255}));

  // What the view's swapBuffers does: discard depth, bind read and draw, resolve.
  const u32 depth = guest_.PutWords({GL_DEPTH_ATTACHMENT});
  guest_.Call("glDiscardFramebufferEXT", {kReadFramebufferApple, 1, depth});
  guest_.Call("glBindFramebuffer", {kReadFramebufferApple, msaa});
  guest_.Call("glBindFramebuffer", {kDrawFramebufferApple, screen});
  // The guest's read and draw bindings reach the host separately: the read binding is the
  // multisample host object and the draw binding is the layer.
  EXPECT_EQ(HostInt(kReadFramebufferBinding),
            static_cast<GLint>(Host(GlObjectKind::kFramebuffer, msaa)));
  EXPECT_EQ(HostInt(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(backend_.DefaultFramebuffer()));
  const u32 out = guest_.Alloc(4);
  guest_.Call("glGetIntegerv", {GL_FRAMEBUFFER_BINDING, out});
  EXPECT_EQ(guest_.Word(out), screen);  // the draw binding
  // Copies the bound read framebuffer into the bound draw framebuffer.
  guest_.Call("glResolveMultisampleFramebufferAPPLE", {});
  guest_.Call("glBindFramebuffer", {GL_FRAMEBUFFER, screen});
  const std::vector<uint8_t> rgba = ReadPixels();
  // The red now fills the screen from corner to corner, replacing the blue.
  EXPECT_EQ(Pixel(rgba, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(rgba, 15, 15), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(guest_.Call("glGetError", {}), 0u);

  // Deleting the framebuffers forgets their bindings and sizes; a new screen framebuffer
  // takes the place of a deleted one.
  guest_.Call("glDeleteFramebuffers", {1, guest_.PutWords({screen})});
  // Deleting the screen framebuffer leaves the passthrough with no screen framebuffer.
  EXPECT_EQ(gl_->screen_framebuffer(), 0u);
  const u32 again = SetUpScreen();
  EXPECT_EQ(gl_->screen_framebuffer(), again);
}

TEST_F(GuestGL, WithoutAHostBlitTheResolveChangesNothingAndWarnsOnce) {
  NoBlitBackend no_blit(backend_);
  // Same context as backend_, only without the blit entry points.
  UsePassthroughOn(&no_blit);
  const u32 screen = SetUpScreen();
  guest_.Call("glClearColor", {F(0), F(0), F(1), F(1)});
  guest_.Call("glClear", {GL_COLOR_BUFFER_BIT});
  const u32 msaa = SetUpMultisample(guest_, kSize);
  guest_.Call("glClearColor", {F(1), F(0), F(0), F(1)});
  guest_.Call("glClear", {GL_COLOR_BUFFER_BIT});
  guest_.Call("glBindFramebuffer", {kReadFramebufferApple, msaa});
  guest_.Call("glBindFramebuffer", {kDrawFramebufferApple, screen});
  testing::internal::CaptureStderr();
  // Two resolves log the missing blit only once between them.
  guest_.Call("glResolveMultisampleFramebufferAPPLE", {});
  guest_.Call("glResolveMultisampleFramebufferAPPLE", {});
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(log, "glResolveMultisampleFramebufferAPPLE"), 1u) << log;
  guest_.Call("glBindFramebuffer", {GL_FRAMEBUFFER, screen});
  // The screen still shows its blue clear, so the resolve changed nothing.
  EXPECT_EQ(Pixel(ReadPixels(), 5, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

}  // namespace
}  // namespace gles_test
