/*
 * Fills a GlApi table with one recording entry per function of OSTREL_GL_FUNCTIONS, then replaces
 * the entries that must hand out names, answer statuses or logs, or keep sources. The entries are
 * plain functions, so they reach the recorder through the global g_recorder. That allows one live
 * recorder at a time, and the table works only while it lives. Textures, buffers, shaders and
 * programs draw names from one shared counter. The live sets lose a name only when it is deleted,
 * so leftovers show leaks.
 */
#include "tests/support/recording_gl.h"

#include <algorithm>
#include <cstring>

namespace ostrel::test {

namespace {

// Set by the constructor and cleared by the destructor. The entries dereference it without a
// check.
RecordingGl* g_recorder = nullptr;

template <typename T>
int64_t AsArg(T value) {
  if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return static_cast<int64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<int64_t>(value * 1000.0f);  // floats recorded in thousandths
  } else if constexpr (std::is_pointer_v<T>) {
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(value));  // buffer offsets
  } else {
    return 0;
  }
}

template <typename... A>
void Record(const char* name, A... args) {
  g_recorder->calls.push_back(GlCall{name, {AsArg(args)...}});
}

// A generic recording entry for every function of the table; the few that must answer or hand
// out names are replaced below.
template <typename Sig>
struct Recorder;
// A non-void entry answers a value-initialised R, so a query that is not replaced answers zero.
template <typename R, typename... A>
struct Recorder<R(A...)> {
  // The name is a template argument, so each GL function gets its own instantiation, whose address
  // fits a plain function-pointer slot.
  template <const char* Name>
  static R Fn(A... args) {
    Record(Name, args...);
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// A string literal cannot be a template argument, so each function name gets a named constant
// array for Fn.
#define OSTREL_GL_NAME(name, ret, params) constexpr char k##name[] = #name;
OSTREL_GL_FUNCTIONS(OSTREL_GL_NAME)
#undef OSTREL_GL_NAME

void GenNames(const char* what, GLsizei n, GLuint* out, std::set<uint32_t>& live) {
  Record(what, n);
  for (GLsizei i = 0; i < n; ++i) {
    out[i] = g_recorder->nextName++;
    live.insert(out[i]);
  }
}

// Records one call per name. Erasing a name that was never handed out only records the call.
void DeleteNames(const char* what, GLsizei n, const GLuint* names, std::set<uint32_t>& live) {
  for (GLsizei i = 0; i < n; ++i) {
    Record(what, names[i]);
    live.erase(names[i]);
  }
}

}  // namespace

// The table is declared before scope_, so it is fully built when scope_ takes its address.
RecordingGl::RecordingGl()
    : table{
#define OSTREL_GL_RECORD(name, ret, params) &Recorder<ret params>::Fn<k##name>,
          OSTREL_GL_FUNCTIONS(OSTREL_GL_RECORD)
#undef OSTREL_GL_RECORD
      },
      scope_(&table) {
  // Set before any entry can run, since every replaced entry goes through it.
  g_recorder = this;
  table.GenTextures = [](GLsizei n, GLuint* out) {
    GenNames("GenTextures", n, out, g_recorder->liveTextures);
  };
  table.DeleteTextures = [](GLsizei n, const GLuint* names) {
    DeleteNames("DeleteTextures", n, names, g_recorder->liveTextures);
  };
  table.GenBuffers = [](GLsizei n, GLuint* out) {
    GenNames("GenBuffers", n, out, g_recorder->liveBuffers);
  };
  table.DeleteBuffers = [](GLsizei n, const GLuint* names) {
    DeleteNames("DeleteBuffers", n, names, g_recorder->liveBuffers);
  };
  table.CreateShader = [](GLenum type) -> GLuint {
    Record("CreateShader", type);
    const GLuint name = g_recorder->nextName++;
    g_recorder->liveShaders.insert(name);
    return name;
  };
  table.DeleteShader = [](GLuint name) {
    Record("DeleteShader", name);
    g_recorder->liveShaders.erase(name);
  };
  table.CreateProgram = []() -> GLuint {
    Record("CreateProgram");
    const GLuint name = g_recorder->nextName++;
    g_recorder->livePrograms.insert(name);
    return name;
  };
  table.DeleteProgram = [](GLuint name) {
    Record("DeleteProgram", name);
    g_recorder->livePrograms.erase(name);
  };
  // Any pname other than GL_COMPILE_STATUS answers 0.
  table.GetShaderiv = [](GLuint shader, GLenum pname, GLint* out) {
    Record("GetShaderiv", shader, pname);
    *out = pname == GL_COMPILE_STATUS ? g_recorder->compileStatus : 0;
  };
  table.GetProgramiv = [](GLuint program, GLenum pname, GLint* out) {
    Record("GetProgramiv", program, pname);
    *out = pname == GL_LINK_STATUS ? g_recorder->linkStatus : 0;
  };
  // Shader and program info logs answer infoLog, cut to the buffer.
  table.GetShaderInfoLog = [](GLuint, GLsizei size, GLsizei* length, GLchar* log) {
    // Not recorded. With size 4 and infoLog "error", it copies "err" and a NUL and reports length
    // 3.
    const std::string& text = g_recorder->infoLog;
    GLsizei n = 0;
    if (size > 0 && log != nullptr) {
      n = static_cast<GLsizei>(std::min(text.size(), static_cast<size_t>(size - 1)));
      std::memcpy(log, text.data(), static_cast<size_t>(n));
      log[n] = '\0';
    }
    if (length != nullptr) *length = n;
  };
  table.ShaderSource = [](GLuint shader, GLsizei count, const GLchar* const* strings,
                          const GLint* lengths) {
    Record("ShaderSource", shader, count);
    std::string source;
    for (GLsizei i = 0; i < count; ++i) {
      // A null lengths array or a negative length means the string is NUL-terminated.
      if (lengths != nullptr && lengths[i] >= 0) {
        source.append(strings[i], static_cast<size_t>(lengths[i]));
      } else {
        source.append(strings[i]);
      }
    }
    // A later ShaderSource for the same shader replaces the kept source.
    g_recorder->shaderSources[shader] = source;
  };
  table.AttachShader = [](GLuint program, GLuint shader) {
    Record("AttachShader", program, shader);
    // The same shader attached twice is listed twice.
    g_recorder->programShaders[program].push_back(shader);
  };
  // The program log reuses the shader-log entry, so both answer the same infoLog.
  table.GetProgramInfoLog = table.GetShaderInfoLog;
  // Uniform and attribute locations are small non-negative numbers.
  table.GetUniformLocation = [](GLuint, const GLchar*) -> GLint { return 0; };
  table.GetAttribLocation = [](GLuint, const GLchar*) -> GLint { return 0; };
}

RecordingGl::~RecordingGl() { g_recorder = nullptr; }

// Requires a live recorder, because the pointer is not checked.
RecordingGl& RecordingGl::current() { return *g_recorder; }

// A program with no attached shaders, or a shader without a kept source, does not match.
bool RecordingGl::programSourceHas(uint32_t program, const std::string& text) const {
  auto it = programShaders.find(program);
  if (it == programShaders.end()) return false;
  for (uint32_t shader : it->second) {
    auto source = shaderSources.find(shader);
    if (source != shaderSources.end() && source->second.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::vector<GlCall> RecordingGl::callsNamed(const std::string& name) const {
  std::vector<GlCall> out;
  for (const GlCall& call : calls) {
    if (call.name == name) out.push_back(call);
  }
  return out;
}

}  // namespace ostrel::test
