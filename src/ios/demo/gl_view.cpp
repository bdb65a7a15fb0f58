// The demo guest's GL view, written as guest code:
//
//   @interface DemoEAGLView : UIView {
//     EAGLContext* _context; GLuint _framebuffer, _renderbuffer, _program, _texture;
//     GLint _centreLocation, _halfSizeLocation; float _quadX, _quadY;
//     float _pointsWidth, _pointsHeight; CADisplayLink* _link;
//   }
//   + (Class)layerClass;                       // [CAEAGLLayer class]
//   - (void)setUpGL;                           // context, renderbuffer from the layer, program,
//                                              // texture, display link
//   - (void)drawFrame:(CADisplayLink*)link;    // clear, textured square, present
//   - (void)touchesBegan:withEvent:;           // the square moves to the touch
//   - (void)touchesMoved:withEvent:;
//   @end
//
// GL goes through the guest's GL imports (direct calls of their host functions); everything
// else through message sends.
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/guestkit/send.h"
#include "src/ios/demo/demo_image.h"
#include "src/ios/demo/guest_gl.h"

namespace guest_demo {

// Binds the GL imports on the first call and keeps the table for the life of the process. An
// unresolved name is logged and left null. GlCall answers 0 for a null import instead of calling
// it, so a missing import drops only that one GL step.
const GlImportTable& Gl() {
  static const GlImportTable table = [] {
    auto bind = [](const char* name) {
      guestkit::HostFunction fn = guestkit::FindImport(name);
      if (fn == nullptr) spdlog::error("[guest] GL import {} is not bound", name);
      return fn;
    };
    GlImportTable t{};
    t.ActiveTexture = bind("glActiveTexture");
    t.AttachShader = bind("glAttachShader");
    t.BindAttribLocation = bind("glBindAttribLocation");
    t.BindFramebuffer = bind("glBindFramebuffer");
    t.BindRenderbuffer = bind("glBindRenderbuffer");
    t.BindTexture = bind("glBindTexture");
    t.Clear = bind("glClear");
    t.ClearColor = bind("glClearColor");
    t.CompileShader = bind("glCompileShader");
    t.CreateProgram = bind("glCreateProgram");
    t.CreateShader = bind("glCreateShader");
    t.DrawArrays = bind("glDrawArrays");
    t.EnableVertexAttribArray = bind("glEnableVertexAttribArray");
    t.FramebufferRenderbuffer = bind("glFramebufferRenderbuffer");
    t.GenFramebuffers = bind("glGenFramebuffers");
    t.GenRenderbuffers = bind("glGenRenderbuffers");
    t.GenTextures = bind("glGenTextures");
    t.GetUniformLocation = bind("glGetUniformLocation");
    t.LinkProgram = bind("glLinkProgram");
    t.ShaderSource = bind("glShaderSource");
    t.TexImage2D = bind("glTexImage2D");
    t.TexParameteri = bind("glTexParameteri");
    t.Uniform1i = bind("glUniform1i");
    t.Uniform2f = bind("glUniform2f");
    t.UseProgram = bind("glUseProgram");
    t.VertexAttribPointer = bind("glVertexAttribPointer");
    return t;
  }();
  return table;
}

namespace {

using guestkit::CpuState;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::Send;
using u32 = uint32_t;

constexpr const char* kView = "DemoEAGLView";
constexpr u32 kOpenGLES2 = 2;  // kEAGLRenderingAPIOpenGLES2

// Places each quad corner at u_centre plus its position scaled by u_half, so the two uniforms
// alone move and size the square; DrawFrame supplies both in clip space.
constexpr const char* kVertexShader =
    "attribute vec2 a_position;\n"
    "attribute vec2 a_uv;\n"
    "uniform vec2 u_centre;\n"
    "uniform vec2 u_half;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  v_uv = a_uv;\n"
    "  gl_Position = vec4(u_centre + a_position * u_half, 0.0, 1.0);\n"
    "}\n";
constexpr const char* kFragmentShader =
    "precision mediump float;\n"
    "uniform sampler2D u_texture;\n"
    "varying vec2 v_uv;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";

template <typename T>
guestkit::GuestPtr<T> Field(CpuState* cpu, u32 self, std::string_view name) {
  return Ivar<T>(cpu, self, kView, name);
}

// Compiles one shader from a source string that AddGLView put into the image, because
// glShaderSource reads its array of string pointers from guest memory. The one-entry array is
// written just below the stack pointer, 8-byte aligned (sp 0x1004 gives 0x0FF8). r13 is lowered to
// that slot for the call, so nothing the call puts on the guest stack lands on it. r13 is restored
// before the compile, leaving the stack as it was.
u32 CompileShader(CpuState* cpu, u32 kind, const char* source) {
  const GlImportTable& gl = Gl();
  const u32 shader = GlCall(cpu, gl.CreateShader, kind);
  // const char* sources[1] = {source}; on the guest stack.
  const u32 saved_sp = cpu->r[13];
  const u32 sources = (saved_sp - 8) & ~7u;
  cpu->r[13] = sources;
  guestkit::GuestPtr<u32>(sources).Store(cpu, Image().CStringAddress(source));
  GlCall(cpu, gl.ShaderSource, shader, 1u, sources, 0u);
  cpu->r[13] = saved_sp;
  GlCall(cpu, gl.CompileShader, shader);
  return shader;
}

// ---- + (Class)layerClass ----

u32 LayerClass(u32 /*self*/, u32 /*cmd*/) { return ClassRef("CAEAGLLayer"); }

// ---- - (void)setUpGL ----

void SetUpGL(GuestCall& call, u32 self, u32 /*cmd*/) {
  CpuState* cpu = call.cpu;
  const GlImportTable& gl = Gl();

  // +layerClass makes this layer a CAEAGLLayer, which is what lets the context give the
  // renderbuffer storage from it below.
  const u32 layer = Send(cpu, self, "layer");
  Send<void>(cpu, layer, "setOpaque:", true);

  const u32 context =
      Send(cpu, Send(cpu, ClassRef("EAGLContext"), "alloc"), "initWithAPI:", kOpenGLES2);
  Field<u32>(cpu, self, "_context").Store(cpu, context);
  Send(cpu, ClassRef("EAGLContext"), "setCurrentContext:", context);

  // The colour renderbuffer gets its storage from the layer; the framebuffer shows it.
  const u32 framebuffer = Field<u32>(cpu, self, "_framebuffer").address();
  const u32 renderbuffer = Field<u32>(cpu, self, "_renderbuffer").address();
  // Passing the ivars' guest addresses lets glGenFramebuffers and glGenRenderbuffers write the new
  // names straight into _framebuffer and _renderbuffer; the names are then read back from there to
  // bind them.
  GlCall(cpu, gl.GenFramebuffers, 1u, framebuffer);
  GlCall(cpu, gl.GenRenderbuffers, 1u, renderbuffer);
  GlCall(cpu, gl.BindFramebuffer, kGlFramebuffer, guestkit::GuestPtr<u32>(framebuffer).Load(cpu));
  GlCall(cpu, gl.BindRenderbuffer, kGlRenderbuffer,
         guestkit::GuestPtr<u32>(renderbuffer).Load(cpu));
  // renderbufferStorage:fromDrawable: allocates storage for the renderbuffer bound at that moment,
  // so the bind above must come first. Attaching afterwards makes that storage the framebuffer's
  // colour target.
  Send(cpu, context, "renderbufferStorage:fromDrawable:", kGlRenderbuffer, layer);
  GlCall(cpu, gl.FramebufferRenderbuffer, kGlFramebuffer, kGlColorAttachment0, kGlRenderbuffer,
         guestkit::GuestPtr<u32>(renderbuffer).Load(cpu));

  // The program: a square around a centre, textured.
  const u32 program = GlCall(cpu, gl.CreateProgram);
  GlCall(cpu, gl.AttachShader, program, CompileShader(cpu, kGlVertexShader, kVertexShader));
  GlCall(cpu, gl.AttachShader, program, CompileShader(cpu, kGlFragmentShader, kFragmentShader));
  // Attribute locations take effect only at link time, so they are bound before LinkProgram; 0 and
  // 1 are the indices DrawFrame points at the position and texture-coordinate data.
  GlCall(cpu, gl.BindAttribLocation, program, 0u, Image().CStringAddress("a_position"));
  GlCall(cpu, gl.BindAttribLocation, program, 1u, Image().CStringAddress("a_uv"));
  GlCall(cpu, gl.LinkProgram, program);
  Field<u32>(cpu, self, "_program").Store(cpu, program);
  Field<u32>(cpu, self, "_centreLocation")
      .Store(cpu, GlCall(cpu, gl.GetUniformLocation, program, Image().CStringAddress("u_centre")));
  Field<u32>(cpu, self, "_halfSizeLocation")
      .Store(cpu, GlCall(cpu, gl.GetUniformLocation, program, Image().CStringAddress("u_half")));
  // glUniform1i acts on the program in use, so UseProgram comes first. The sampler is pointed at
  // texture unit 0, the unit made active before the texture is bound below.
  GlCall(cpu, gl.UseProgram, program);
  GlCall(cpu, gl.Uniform1i,
         GlCall(cpu, gl.GetUniformLocation, program, Image().CStringAddress("u_texture")), 0u);

  // The texture: 2 x 2 texels of the square's colour.
  const u32 texture = Field<u32>(cpu, self, "_texture").address();
  GlCall(cpu, gl.GenTextures, 1u, texture);
  GlCall(cpu, gl.ActiveTexture, kGlTexture0);
  GlCall(cpu, gl.BindTexture, kGlTexture2D, guestkit::GuestPtr<u32>(texture).Load(cpu));
  // The texture has no mipmaps, so the minifying filter must be one that uses none, nearest here,
  // or the texture cannot be sampled.
  GlCall(cpu, gl.TexParameteri, kGlTexture2D, kGlTextureMinFilter, kGlNearest);
  GlCall(cpu, gl.TexParameteri, kGlTexture2D, kGlTextureMagFilter, kGlNearest);
  GlCall(cpu, gl.TexParameteri, kGlTexture2D, kGlTextureWrapS, kGlClampToEdge);
  GlCall(cpu, gl.TexParameteri, kGlTexture2D, kGlTextureWrapT, kGlClampToEdge);
  GlCall(cpu, gl.TexImage2D, kGlTexture2D, 0u, kGlRgba, 2u, 2u, 0u, kGlRgba, kGlUnsignedByte,
         Image().DataAddress("DemoTexturePixels"));

  // The display link: drawFrame: once per frame.
  const u32 link = Send(cpu, guestkit::ClassNamed("CADisplayLink"),
                        "displayLinkWithTarget:selector:", self, guestkit::Selector("drawFrame:"));
  Field<u32>(cpu, self, "_link").Store(cpu, link);
  Send<void>(cpu, link, "addToRunLoop:forMode:", Send(cpu, ClassRef("NSRunLoop"), "mainRunLoop"),
             Image().ConstantStringAddress("kCFRunLoopDefaultMode"));
  spdlog::info("[guest] -[DemoEAGLView setUpGL] context 0x{:08x}, display link 0x{:08x}", context,
               link);
}

// ---- - (void)drawFrame:(CADisplayLink*)link ----

void DrawFrame(GuestCall& call, u32 self, u32 /*cmd*/, u32 /*link*/) {
  CpuState* cpu = call.cpu;
  const GlImportTable& gl = Gl();
  // The view's size in points, stored by MakeGLView, scales the touch position and the square's
  // size into clip space; both sizes are divisors below and must be nonzero.
  const float points_width = Field<float>(cpu, self, "_pointsWidth").Load(cpu);
  const float points_height = Field<float>(cpu, self, "_pointsHeight").Load(cpu);

  // The viewport is the whole drawable: the frame loop sets it whenever the drawable's size
  // changes, so the square keeps its place when the host window is resized.
  GlCall(cpu, gl.BindFramebuffer, kGlFramebuffer, Field<u32>(cpu, self, "_framebuffer").Load(cpu));
  GlCall(cpu, gl.ClearColor, kClearColour[0], kClearColour[1], kClearColour[2], 1.0f);
  GlCall(cpu, gl.Clear, kGlColorBufferBit);

  // The square's centre in clip space: x right, y up (touches come with y down).
  const float x = Field<float>(cpu, self, "_quadX").Load(cpu);
  const float y = Field<float>(cpu, self, "_quadY").Load(cpu);
  GlCall(cpu, gl.UseProgram, Field<u32>(cpu, self, "_program").Load(cpu));
  // x maps from 0..width to -1..1 and y from 0..height to 1..-1, which turns the downward touch
  // axis into GL's upward one. With width 320, x 160 gives 0; with height 480, y 0 gives 1, the
  // top edge. A half size of kQuadSize/width clip units is kQuadSize/2 points, so the square is
  // kQuadSize points wide at any view size.
  GlCall(cpu, gl.Uniform2f, Field<u32>(cpu, self, "_centreLocation").Load(cpu),
         2.0f * x / points_width - 1.0f, 1.0f - 2.0f * y / points_height);
  GlCall(cpu, gl.Uniform2f, Field<u32>(cpu, self, "_halfSizeLocation").Load(cpu),
         kQuadSize / points_width, kQuadSize / points_height);
  GlCall(cpu, gl.BindTexture, kGlTexture2D, Field<u32>(cpu, self, "_texture").Load(cpu));
  const u32 vertices = Image().DataAddress("DemoQuadVertices");
  // Each vertex is 16 bytes, four floats. The position at byte 0 feeds attribute 0 and the texture
  // coordinate at byte 8 feeds attribute 1, the locations bound in setUpGL.
  GlCall(cpu, gl.VertexAttribPointer, 0u, 2u, kGlFloat, 0u, 16u, vertices);
  GlCall(cpu, gl.VertexAttribPointer, 1u, 2u, kGlFloat, 0u, 16u, vertices + 8);
  GlCall(cpu, gl.EnableVertexAttribArray, 0u);
  GlCall(cpu, gl.EnableVertexAttribArray, 1u);
  GlCall(cpu, gl.DrawArrays, kGlTriangleStrip, 0u, 4u);

  Send(cpu, Field<u32>(cpu, self, "_context").Load(cpu), "presentRenderbuffer:", kGlRenderbuffer);
}

// ---- - (void)touchesBegan:(NSSet*)touches withEvent:(UIEvent*)event (and moved) ----

void TouchesBegan(GuestCall& call, u32 self, u32 /*cmd*/, u32 touches, u32 /*event*/) {
  CpuState* cpu = call.cpu;
  // Only one touch of the set is used, any of them; an empty set answers nil and the square stays
  // put. The location comes in the view's points with y down, the form DrawFrame converts.
  // touchesMoved: runs this same function, so the square follows a dragging finger.
  const u32 touch = Send(cpu, touches, "anyObject");
  if (touch == 0) return;
  const guestkit::GuestPoint p =
      guestkit::SendStret<guestkit::GuestPoint>(cpu, touch, "locationInView:", self);
  Field<float>(cpu, self, "_quadX").Store(cpu, p.x);
  Field<float>(cpu, self, "_quadY").Store(cpu, p.y);
}

// Copies n floats into n*4 bytes as they lie in host memory (16 floats become 64 bytes).
std::vector<uint8_t> Bytes(const float* values, size_t n) {
  std::vector<uint8_t> bytes(n * 4);
  std::memcpy(bytes.data(), values, bytes.size());
  return bytes;
}

}  // namespace

void AddGLView(guestkit::ImageBuilder& b) {
  b.AddClass(kView, guestkit::ClassRef::Import("UIView"))
      .Ivar("_context", 4)
      .Ivar("_framebuffer", 8)
      .Ivar("_renderbuffer", 12)
      .Ivar("_program", 16)
      .Ivar("_texture", 20)
      .Ivar("_centreLocation", 24)
      .Ivar("_halfSizeLocation", 28)
      .Ivar("_quadX", 32)
      .Ivar("_quadY", 36)
      .Ivar("_pointsWidth", 40)
      .Ivar("_pointsHeight", 44)
      .Ivar("_link", 48)
      .ClassMethod("layerClass", GuestFunction<&LayerClass>)
      .InstanceMethod("setUpGL", GuestFunction<&SetUpGL>)
      .InstanceMethod("drawFrame:", GuestFunction<&DrawFrame>)
      .InstanceMethod("touchesBegan:withEvent:", GuestFunction<&TouchesBegan>)
      .InstanceMethod("touchesMoved:withEvent:", GuestFunction<&TouchesBegan>);
  // Every string the guest code hands to GL by address is registered here, since
  // Image().CStringAddress finds it by its text.
  for (const char* text :
       {kVertexShader, kFragmentShader, "a_position", "a_uv", "u_centre", "u_half", "u_texture"})
    b.AddCString(text);
  b.AddConstantString("kCFRunLoopDefaultMode");
  // Triangle strip: position (x, y), texture coordinate (u, v).
  constexpr float kVertices[16] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
  // The strip runs bottom-left, bottom-right, top-left, top-right. v is 1 at the bottom and 0 at
  // the top, so texel row 0 shows at the top.
  b.AddData("DemoQuadVertices", Bytes(kVertices, 16));
  std::vector<uint8_t> pixels;
  for (int i = 0; i < 4; ++i)
    pixels.insert(pixels.end(), {kQuadColour[0], kQuadColour[1], kQuadColour[2], 255});
  b.AddData("DemoTexturePixels", std::move(pixels));
}

// The size in points and the square's starting place, the centre (160, 240 for a 320 x 480 frame),
// are stored before setUpGL starts the display link, so the first drawFrame: finds them. Answers 0
// when initWithFrame: fails.
uint32_t MakeGLView(CpuState* cpu, guestkit::GuestRect frame) {
  const u32 view =
      Send(cpu, Send(cpu, Image().ClassAddress(kView), "alloc"), "initWithFrame:", frame);
  if (view == 0) return 0;
  Send<void>(cpu, view, "setMultipleTouchEnabled:", true);
  Field<float>(cpu, view, "_pointsWidth").Store(cpu, frame.width);
  Field<float>(cpu, view, "_pointsHeight").Store(cpu, frame.height);
  Field<float>(cpu, view, "_quadX").Store(cpu, frame.width / 2);
  Field<float>(cpu, view, "_quadY").Store(cpu, frame.height / 2);
  Send<void>(cpu, view, "setUpGL");
  return view;
}

}  // namespace guest_demo
