// Texture: the engine's handle on one GL texture, made from an image file (stb_image) or from
// pixels in memory. It owns its GL name: creating again deletes the previous texture first, and
// the destructor deletes it.
#pragma once

#include <cstdint>

namespace ostrel {

class Texture {
 public:
  // A rectangle of texels [left, right) x [top, bottom).
  struct TexelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    int64_t area() const { return empty() ? 0 : int64_t{right - left} * (bottom - top); }
  };
  Texture() = default;
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // Deletes the GL texture (if any); width, height and format keep their values.
  void release();

  // The longest side a picture file may have (files are untrusted: the header is read first,
  // and a larger picture is refused before it is decoded).
  static constexpr int32_t kMaxFileSide = 4096;

  // Decodes an image file and creates the texture from it. Answers the GL name, or 0 when the
  // path names a ".pvr" file (never loaded here), the file cannot be decoded or a side of the
  // picture exceeds kMaxFileSide (a warning for each).
  uint32_t loadFromFile(const char* path, int clamp, int linear);
  // Unsigned-byte pixels of 1 (luminance), 2 (luminance+alpha), 4 (RGBA) or other (RGB) channels.
  uint32_t create(int width, int height, int channels, const void* pixels, int clamp, int linear);
  uint32_t createWithFormat(int width, int height, uint32_t format, uint32_t type,
                            const void* pixels, int clamp, int linear);

  uint32_t getName() const { return m_name; }
  int32_t getWidth() const { return m_width; }
  int32_t getHeight() const { return m_height; }
  uint32_t getFormat() const { return m_format; }
  // Whether every texel has full alpha (a format without alpha, or RGBA bytes whose alpha is
  // 255 throughout), as found when the pixels were uploaded: such a texture may be drawn
  // without blending.
  bool isOpaque() const { return m_opaque; }
  // For a translucent RGBA texture of at most kMaxOpaqueScanTexels texels: its largest
  // rectangle over which every bilinear sample reads only texels of full alpha (each texel in
  // it and its eight neighbours opaque, so it keeps a texel away from the edge whatever the
  // wrap), when it has at least kMinOpaqueTexels texels; empty otherwise. Part of a quad over
  // it may be drawn without blending (the Stage does so for large parts).
  const TexelRect& opaqueRect() const { return m_opaqueRect; }
  static constexpr int64_t kMinOpaqueTexels = 1024;
  static constexpr int64_t kMaxOpaqueScanTexels = int64_t{1} << 20;
  // The largest such rectangle of width x height RGBA texels (rows top to bottom); empty when
  // there is none.
  static TexelRect findOpaqueRect(int width, int height, const uint8_t* rgba);
  void bind() const;

  // The GL_UNPACK_ALIGNMENT used for pixels at `pixels` of the given width, format and type.
  static int32_t unpackAlignment(const void* pixels, int width, uint32_t format, uint32_t type);

 private:
  void deleteName();
  static bool allTexelsOpaque(int width, int height, uint32_t format, uint32_t type,
                              const void* pixels);
  uint32_t upload(int width, int height, uint32_t format, uint32_t type, const void* pixels,
                  int clamp, int linear);

  int32_t m_width = 0;
  int32_t m_height = 0;
  uint32_t m_name = 0;
  uint32_t m_format = 0;
  bool m_opaque = false;
  TexelRect m_opaqueRect;
};

}  // namespace ostrel
