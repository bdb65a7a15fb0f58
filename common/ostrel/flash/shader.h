// Shader: one GL program made of a vertex and a fragment shader given as source text. A
// failed compile or link is reported with the GL info log and leaves program 0.
#pragma once

#include <cstdint>

namespace ostrel {

class Shader {
 public:
  // The engine's default attribute locations and names, used by initDefault.
  static constexpr int kDefaultAttributeCount = 7;
  static const char* const kDefaultAttributeNames[kDefaultAttributeCount];

  Shader() = default;
  virtual ~Shader();
  Shader(const Shader&) = delete;
  Shader& operator=(const Shader&) = delete;

  // A compiled shader of the given type, or 0 (the info log is reported as a warning).
  static uint32_t compile(uint32_t type, const char* source);
  // Compiles both shaders, binds attribute i to attributeNames[i] and links. Answers whether
  // the program was built; program is 0 when it was not. A program built before is released.
  bool init(const char* vertexSource, const char* fragmentSource, const char* const* attributeNames,
            int attributeCount);
  bool initDefault(const char* vertexSource, const char* fragmentSource);
  // Deletes the program and its shaders; nothing when there is no program.
  void release();
  void use() const;
  int32_t getUniformLocation(const char* name) const;
  // Uploads 16 floats in column-major order to a mat4 uniform.
  void setMatrix(const char* uniformName, const float* m) const;
  void setTexture(uint32_t textureName, const char* uniformName, int unit) const;

  uint32_t getProgram() const { return m_program; }
  uint32_t getVertexShader() const { return m_vertexShader; }
  uint32_t getFragmentShader() const { return m_fragmentShader; }

 private:
  void deleteShaders();

  uint32_t m_program = 0;
  uint32_t m_vertexShader = 0;
  uint32_t m_fragmentShader = 0;
};

}  // namespace ostrel
