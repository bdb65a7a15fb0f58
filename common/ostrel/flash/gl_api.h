// The engine's door to OpenGL ES 2: one table of function pointers through which every engine
// GL call goes. The default table holds the host's GLES2 entry points, which draw on the GL
// context current on the calling thread (the one context the runtime's EAGL view presents).
// Tests install their own table to record calls or to run without a context.
#pragma once

#include <GLES2/gl2.h>

namespace ostrel {

// X-macro list of the GL functions the engine uses: (name, return type, parameter list).
#define OSTREL_GL_FUNCTIONS(X)                                                                   \
  X(ActiveTexture, void, (GLenum texture))                                                       \
  X(AttachShader, void, (GLuint program, GLuint shader))                                         \
  X(BindAttribLocation, void, (GLuint program, GLuint index, const GLchar* name))                \
  X(BindBuffer, void, (GLenum target, GLuint buffer))                                            \
  X(BindFramebuffer, void, (GLenum target, GLuint framebuffer))                                  \
  X(BindRenderbuffer, void, (GLenum target, GLuint renderbuffer))                                \
  X(BindTexture, void, (GLenum target, GLuint texture))                                          \
  X(BlendEquation, void, (GLenum mode))                                                          \
  X(BlendFunc, void, (GLenum sfactor, GLenum dfactor))                                           \
  X(BufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage))          \
  X(BufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data))    \
  X(CheckFramebufferStatus, GLenum, (GLenum target))                                             \
  X(Clear, void, (GLbitfield mask))                                                              \
  X(ClearColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha))                 \
  X(CompileShader, void, (GLuint shader))                                                        \
  X(CreateProgram, GLuint, (void))                                                               \
  X(CreateShader, GLuint, (GLenum type))                                                         \
  X(DeleteBuffers, void, (GLsizei n, const GLuint* buffers))                                     \
  X(DeleteFramebuffers, void, (GLsizei n, const GLuint* framebuffers))                           \
  X(DeleteProgram, void, (GLuint program))                                                       \
  X(DeleteRenderbuffers, void, (GLsizei n, const GLuint* renderbuffers))                         \
  X(DeleteShader, void, (GLuint shader))                                                         \
  X(DeleteTextures, void, (GLsizei n, const GLuint* textures))                                   \
  X(DepthMask, void, (GLboolean flag))                                                           \
  X(Disable, void, (GLenum cap))                                                                 \
  X(DisableVertexAttribArray, void, (GLuint index))                                              \
  X(DrawArrays, void, (GLenum mode, GLint first, GLsizei count))                                 \
  X(DrawElements, void, (GLenum mode, GLsizei count, GLenum type, const void* indices))          \
  X(Enable, void, (GLenum cap))                                                                  \
  X(EnableVertexAttribArray, void, (GLuint index))                                               \
  X(FramebufferRenderbuffer, void,                                                               \
    (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer))          \
  X(FramebufferTexture2D, void,                                                                  \
    (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level))           \
  X(GenBuffers, void, (GLsizei n, GLuint * buffers))                                             \
  X(GenFramebuffers, void, (GLsizei n, GLuint * framebuffers))                                   \
  X(GenRenderbuffers, void, (GLsizei n, GLuint * renderbuffers))                                 \
  X(GenTextures, void, (GLsizei n, GLuint * textures))                                           \
  X(GetAttribLocation, GLint, (GLuint program, const GLchar* name))                              \
  X(GetError, GLenum, (void))                                                                    \
  X(GetIntegerv, void, (GLenum pname, GLint * data))                                             \
  X(GetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * log))  \
  X(GetProgramiv, void, (GLuint program, GLenum pname, GLint * params))                          \
  X(GetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * log))    \
  X(GetShaderiv, void, (GLuint shader, GLenum pname, GLint * params))                            \
  X(GetUniformLocation, GLint, (GLuint program, const GLchar* name))                             \
  X(LinkProgram, void, (GLuint program))                                                         \
  X(PixelStorei, void, (GLenum pname, GLint param))                                              \
  X(ReadPixels, void,                                                                            \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)) \
  X(RenderbufferStorage, void,                                                                   \
    (GLenum target, GLenum internalformat, GLsizei width, GLsizei height))                       \
  X(Scissor, void, (GLint x, GLint y, GLsizei width, GLsizei height))                            \
  X(ShaderSource, void,                                                                          \
    (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length))            \
  X(TexImage2D, void,                                                                            \
    (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,            \
     GLint border, GLenum format, GLenum type, const void* pixels))                              \
  X(TexParameterf, void, (GLenum target, GLenum pname, GLfloat param))                           \
  X(TexParameteri, void, (GLenum target, GLenum pname, GLint param))                             \
  X(TexSubImage2D, void,                                                                         \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,    \
     GLenum format, GLenum type, const void* pixels))                                            \
  X(Uniform1f, void, (GLint location, GLfloat v0))                                               \
  X(Uniform1i, void, (GLint location, GLint v0))                                                 \
  X(Uniform2f, void, (GLint location, GLfloat v0, GLfloat v1))                                   \
  X(Uniform4f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3))           \
  X(UniformMatrix4fv, void,                                                                      \
    (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value))                  \
  X(UseProgram, void, (GLuint program))                                                          \
  X(VertexAttribPointer, void,                                                                   \
    (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,                \
     const void* pointer))                                                                       \
  X(Viewport, void, (GLint x, GLint y, GLsizei width, GLsizei height))

struct GlApi {
#define OSTREL_GL_MEMBER(name, ret, params) ret(*name) params;
  OSTREL_GL_FUNCTIONS(OSTREL_GL_MEMBER)
#undef OSTREL_GL_MEMBER
};

// The host's GLES2 entry points.
const GlApi& hostGlApi();

// A table whose calls do nothing: names are handed out in sequence, shaders compile and
// programs link, queries answer 0. For drawing without a GL context (benchmarks, fuzzing);
// callers may replace entries of the copy they get.
GlApi noopGlApi();

// The table in use (the host's until another is installed). Installing nullptr restores the
// host table. Installing is not thread-safe: do it while no frame is being drawn.
const GlApi& gl();
void installGlApi(const GlApi* api);

// Installs a table for the lifetime of the object and restores the previous one after.
class ScopedGlApi {
 public:
  explicit ScopedGlApi(const GlApi* api);
  ~ScopedGlApi();
  ScopedGlApi(const ScopedGlApi&) = delete;
  ScopedGlApi& operator=(const ScopedGlApi&) = delete;

 private:
  const GlApi* previous_;
};

}  // namespace ostrel
