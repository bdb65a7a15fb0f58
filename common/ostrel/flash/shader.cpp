/*
 * Builds GL programs from vertex and fragment source text. compile makes one shader; init compiles
 * both, binds the given attribute names to locations 0 upward, links, and on success keeps the
 * program and both shader names. On any failure it reports the GL info log as a warning, deletes
 * what it made and leaves the program 0. release and deleteShaders undo init, and init calls both
 * first, so initialising a Shader again frees what it built before. use, setMatrix and setTexture
 * act on the stored program; setMatrix and setTexture look their uniform up by name on every call.
 */
#include "common/ostrel/flash/shader.h"

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/string.h"

namespace ostrel {

// Position in this array is the attribute location: initDefault binds name i to location i, so
// a_pos is 0 and a_boneweights is 6.
const char* const Shader::kDefaultAttributeNames[kDefaultAttributeCount] = {
    "a_pos", "a_normal", "a_uv0", "a_uv1", "a_color", "a_boneindex", "a_boneweights"};

namespace {

// The info log of a shader or program, at most 1023 bytes of it.
template <typename GetLog>
String infoLog(uint32_t object, GetLog getLog) {
  char log[1024];
  // Starts at 0 so a call that writes no length still yields an empty string.
  GLsizei length = 0;
  getLog(object, static_cast<GLsizei>(sizeof(log)), &length, log);
  // GL may report a length outside the buffer; clamping keeps the terminator inside log, at index
  // 1023 at most for this 1024-byte buffer.
  if (length < 0) length = 0;
  if (length >= static_cast<GLsizei>(sizeof(log))) length = sizeof(log) - 1;
  log[length] = '\0';
  return String(log);
}

}  // namespace

Shader::~Shader() { release(); }

uint32_t Shader::compile(uint32_t type, const char* source) {
  const GlApi& g = gl();
  // A name of 0 means GL made no shader, so there is nothing to delete on this path.
  const GLuint shader = g.CreateShader(type);
  if (shader == 0) {
    Debugger::warning("Shader: glCreateShader failed");
    return 0;
  }
  // A null length array makes GL read the source up to its terminating null.
  g.ShaderSource(shader, 1, &source, nullptr);
  g.CompileShader(shader);
  GLint status = GL_FALSE;
  g.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_FALSE) {
    const String log = infoLog(shader, g.GetShaderInfoLog);
    Debugger::warning(String::format("Shader: %s shader does not compile: %s",
                                     type == GL_VERTEX_SHADER ? "vertex" : "fragment",
                                     log.c_str()));
    // The failed shader is deleted here, so callers only ever receive a compiled name or 0.
    g.DeleteShader(shader);
    return 0;
  }
  return shader;
}

bool Shader::init(const char* vertexSource, const char* fragmentSource,
                  const char* const* attributeNames, int attributeCount) {
  // release frees a program from an earlier init together with its shaders; deleteShaders then
  // frees shaders left behind without a program.
  release();
  deleteShaders();
  m_vertexShader = compile(GL_VERTEX_SHADER, vertexSource);
  m_fragmentShader = compile(GL_FRAGMENT_SHADER, fragmentSource);
  // Both shaders are compiled before the check, so both compile logs are reported; a shader that
  // did compile is deleted again.
  if (m_vertexShader == 0 || m_fragmentShader == 0) {
    deleteShaders();
    return false;
  }
  const GlApi& g = gl();
  const GLuint program = g.CreateProgram();
  if (program == 0) {
    Debugger::warning("Shader: glCreateProgram failed");
    deleteShaders();
    return false;
  }
  g.AttachShader(program, m_vertexShader);
  g.AttachShader(program, m_fragmentShader);
  for (int i = 0; i < attributeCount; ++i) {
    // Binding has to come before LinkProgram: locations take effect at link time.
    g.BindAttribLocation(program, static_cast<GLuint>(i), attributeNames[i]);
  }
  g.LinkProgram(program);
  GLint status = GL_FALSE;
  g.GetProgramiv(program, GL_LINK_STATUS, &status);
  if (status == GL_FALSE) {
    const String log = infoLog(program, g.GetProgramInfoLog);
    Debugger::warning(String::format("Shader: program does not link: %s", log.c_str()));
    // The failed program is deleted; the shaders go with deleteShaders, so nothing is left and
    // getProgram stays 0.
    g.DeleteProgram(program);
    deleteShaders();
    return false;
  }
  m_program = program;
  return true;
}

bool Shader::initDefault(const char* vertexSource, const char* fragmentSource) {
  return init(vertexSource, fragmentSource, kDefaultAttributeNames, kDefaultAttributeCount);
}

void Shader::deleteShaders() {
  const GlApi& g = gl();
  if (m_vertexShader != 0) g.DeleteShader(m_vertexShader);
  if (m_fragmentShader != 0) g.DeleteShader(m_fragmentShader);
  m_vertexShader = 0;
  m_fragmentShader = 0;
}

void Shader::release() {
  // With no program the shaders are left alone; init clears any leftovers with deleteShaders.
  if (m_program == 0) return;
  gl().DeleteProgram(m_program);
  m_program = 0;
  deleteShaders();
}

void Shader::use() const { gl().UseProgram(m_program); }

int32_t Shader::getUniformLocation(const char* name) const {
  return gl().GetUniformLocation(m_program, name);
}

void Shader::setMatrix(const char* uniformName, const float* m) const {
  gl().UniformMatrix4fv(getUniformLocation(uniformName), 1, GL_FALSE, m);
}

void Shader::setTexture(uint32_t textureName, const char* uniformName, int unit) const {
  const GlApi& g = gl();
  const GLint location = g.GetUniformLocation(m_program, uniformName);
  // Leaves unit as the active texture unit: unit 2 selects GL_TEXTURE2, and later binds by other
  // code land there.
  g.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  g.BindTexture(GL_TEXTURE_2D, textureName);
  g.Uniform1i(location, unit);
}

}  // namespace ostrel
