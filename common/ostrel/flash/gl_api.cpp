/*
 * Builds the host table and a do-nothing table from the same X-macro list, so each entry fills the
 * member of the same name in declaration order. gl() reads the pointer to the table in use on
 * every call; ScopedGlApi swaps it and puts back the one it replaced.
 */
#include "common/ostrel/flash/gl_api.h"

#include <atomic>
#include <type_traits>

namespace ostrel {

namespace {

const GlApi kHostGlApi = {
#define OSTREL_GL_HOST_ENTRY(name, ret, params) &gl##name,
    OSTREL_GL_FUNCTIONS(OSTREL_GL_HOST_ENTRY)
#undef OSTREL_GL_HOST_ENTRY
};

const GlApi* g_current = &kHostGlApi;

// Starts at 1 so handed-out names are never 0, GL's "no object"; atomic so threads can take names
// concurrently.
std::atomic<GLuint> g_nextNoopName{1};

template <typename Sig>
struct Noop;
template <typename R, typename... A>
struct Noop<R(A...)> {
  static R Fn(A...) {
    // Value-initialized: 0 for the GL integer and enum return types.
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

void noopGenNames(GLsizei n, GLuint* out) {
  for (GLsizei i = 0; i < n; ++i) out[i] = g_nextNoopName.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

const GlApi& hostGlApi() { return kHostGlApi; }

GlApi noopGlApi() {
  GlApi api{
#define OSTREL_GL_NOOP(name, ret, params) &Noop<ret params>::Fn,
      OSTREL_GL_FUNCTIONS(OSTREL_GL_NOOP)
#undef OSTREL_GL_NOOP
  };
  api.GenBuffers = &noopGenNames;
  api.GenTextures = &noopGenNames;
  api.GenFramebuffers = &noopGenNames;
  api.GenRenderbuffers = &noopGenNames;
  api.CreateShader = [](GLenum) -> GLuint {
    return g_nextNoopName.fetch_add(1, std::memory_order_relaxed);
  };
  api.CreateProgram = []() -> GLuint {
    return g_nextNoopName.fetch_add(1, std::memory_order_relaxed);
  };
  // Every query answers GL_TRUE, so compile and link status checks pass.
  api.GetShaderiv = [](GLuint, GLenum, GLint* out) { *out = GL_TRUE; };
  api.GetProgramiv = [](GLuint, GLenum, GLint* out) { *out = GL_TRUE; };
  return api;
}

const GlApi& gl() { return *g_current; }

void installGlApi(const GlApi* api) { g_current = api != nullptr ? api : &kHostGlApi; }

ScopedGlApi::ScopedGlApi(const GlApi* api) : previous_(g_current) { installGlApi(api); }

// Assigns the saved pointer directly, so nested scopes unwind to exactly the table each one
// replaced.
ScopedGlApi::~ScopedGlApi() { g_current = previous_; }

}  // namespace ostrel
