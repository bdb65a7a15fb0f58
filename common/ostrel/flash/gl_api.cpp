#include "common/ostrel/flash/gl_api.h"

namespace ostrel {

namespace {

const GlApi kHostGlApi = {
#define OSTREL_GL_HOST_ENTRY(name, ret, params) &gl##name,
    OSTREL_GL_FUNCTIONS(OSTREL_GL_HOST_ENTRY)
#undef OSTREL_GL_HOST_ENTRY
};

const GlApi* g_current = &kHostGlApi;

}  // namespace

const GlApi& hostGlApi() { return kHostGlApi; }

const GlApi& gl() { return *g_current; }

void installGlApi(const GlApi* api) { g_current = api != nullptr ? api : &kHostGlApi; }

ScopedGlApi::ScopedGlApi(const GlApi* api) : previous_(g_current) { installGlApi(api); }

ScopedGlApi::~ScopedGlApi() { g_current = previous_; }

}  // namespace ostrel
