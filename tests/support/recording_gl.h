// A GL table for tests: every entry records its call; the texture, buffer, shader and program
// entries hand out names and track which are alive, so a test can see leaks and repeated work
// without a GL context.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/ostrel/flash/gl_api.h"

namespace ostrel::test {

struct GlCall {
  std::string name;
  std::vector<int64_t> args;  // arguments in order: floats in thousandths, pointers as addresses
};

// One recorder at a time: constructing it installs its table, destroying it restores the
// previous one.
class RecordingGl {
 public:
  RecordingGl();
  ~RecordingGl();
  RecordingGl(const RecordingGl&) = delete;
  RecordingGl& operator=(const RecordingGl&) = delete;

  static RecordingGl& current();

  std::vector<GlCall> calls;
  std::set<uint32_t> liveTextures;
  std::set<uint32_t> liveBuffers;
  std::set<uint32_t> liveShaders;
  std::set<uint32_t> livePrograms;
  uint32_t nextName = 1;
  // What the compile and link status queries answer.
  GLint compileStatus = GL_TRUE;
  GLint linkStatus = GL_TRUE;
  // What the shader and program info-log queries answer.
  std::string infoLog;
  // The source given to each shader, and the shaders attached to each program.
  std::map<uint32_t, std::string> shaderSources;
  std::map<uint32_t, std::vector<uint32_t>> programShaders;

  // Whether one of the program's shaders has `text` in its source.
  bool programSourceHas(uint32_t program, const std::string& text) const;

  // The calls named `name`, in order.
  std::vector<GlCall> callsNamed(const std::string& name) const;
  size_t count(const std::string& name) const { return callsNamed(name).size(); }
  void clear() { calls.clear(); }

  GlApi table;

 private:
  ScopedGlApi scope_;
};

}  // namespace ostrel::test
