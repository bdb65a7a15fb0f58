// DisplayText: the textures and buffers of an on-screen text printer, made once at start-up by
// the view layer (init with the view's size in points) and freed at shutdown (release). It
// uploads, through the engine's GL table, a 256 x 256 glyph sheet and four 16 x 16 icons as
// RGBA 4:4:4:4 textures and two 128 x 128 images as RGB 5:6:5 textures, decoded from the
// embedded pictures of display_text_images.h, and makes the quad index block, the vertex buffer
// and the window records of the printer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

class DisplayText {
 public:
  static constexpr int32_t kTextureCount = 7;
  // Texture slots: the glyph sheet, then the four icons, then the two images.
  static constexpr int32_t kGlyphSheetSlot = 0;
  static constexpr int32_t kFirstIconSlot = 1;
  static constexpr int32_t kFirstImageSlot = 5;
  static constexpr int32_t kQuadCount = 16383;
  static constexpr int32_t kIndexCount = kQuadCount * 6;
  static constexpr size_t kVertexBytes = 114688;
  static constexpr int32_t kMaxCharacters = 4096;
  static constexpr int32_t kWindowCount = 512;
  // The view size that gives the screen scales 1.
  static constexpr float kBaseWidth = 480.0f;
  static constexpr float kBaseHeight = 320.0f;

  DisplayText() = default;
  // Releases what init made.
  ~DisplayText();
  DisplayText(const DisplayText&) = delete;
  DisplayText& operator=(const DisplayText&) = delete;

  // Sets the screen scales (width / 480, height / 320) and, on the first successful call, makes
  // everything. Answers whether the resources exist afterwards: a picture that does not decode
  // or a GL error after an upload fails it, and what was made is freed again.
  bool init(uint32_t width, uint32_t height);
  // Frees everything init made; nothing when it is not initialised (safe to call twice).
  void release();

  bool isInitialised() const { return m_initialised; }
  float getScreenScaleX() const { return m_screenScaleX; }
  float getScreenScaleY() const { return m_screenScaleY; }
  // The GL name of a texture slot; 0 when there is none.
  uint32_t getTextureName(int32_t slot) const;
  // The quad index block: quad q with first vertex i = 4q is i, i+3, i+1, i+3, i, i+2.
  const std::vector<uint16_t>& getIndices() const { return m_indices; }
  size_t getVertexBytes() const { return m_vertices.size(); }
  int32_t getVertexCount() const { return m_vertexCount; }
  int32_t getMaxCharacters() const { return m_maxCharacters; }
  // The flag byte of a window record (0 for an index out of range).
  uint8_t getWindowFlag(int32_t index) const;

  // Decoders of the stored encodings into 16-bit GL pixels (host order). Each answers false,
  // leaving out alone, when the bytes are too few for the picture.
  // Icon: a 16-byte header, then per pixel red | green << 4, blue | (15 - alpha) << 4.
  static bool decodeIcon(const uint8_t* data, size_t size, std::vector<uint16_t>& out);
  // Glyph sheet: one byte a pixel, white with the byte's high nibble as alpha.
  static bool decodeGlyphSheet(const uint8_t* data, size_t size, std::vector<uint16_t>& out);
  // Image: the header size in the first little-endian word (rounded down to a multiple of 4),
  // then 128 x 128 little-endian RGB 5:6:5 pixels, all of them inside the data.
  static bool decodeImage(const uint8_t* data, size_t size, std::vector<uint16_t>& out);

 private:
  struct Window {
    uint8_t flag = 0;
  };

  bool upload(int32_t slot, int32_t side, uint32_t format, uint32_t type,
              const std::vector<uint16_t>& pixels);
  void deleteTextures();
  void freeAll();

  std::array<uint32_t, kTextureCount> m_textures{};
  std::vector<uint16_t> m_indices;
  float m_screenScaleX = 0.0f;
  float m_screenScaleY = 0.0f;
  bool m_initialised = false;
  std::vector<uint8_t> m_vertices;
  int32_t m_vertexCount = 0;
  int32_t m_maxCharacters = 0;
  std::array<Window, kWindowCount> m_windows{};
};

}  // namespace ostrel
