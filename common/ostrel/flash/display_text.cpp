/*
 * Turns the embedded pictures into GL textures and sets up the printer's buffers. init clears old
 * GL errors, then decodes and uploads the icons (slots 1 to 4), the glyph sheet (slot 0) and the
 * images (slots 5 and 6), stopping at the first failure. Only when all of them succeed does it
 * build the quad indices, the vertex buffer and the window flags. Texture names enter m_textures
 * as soon as they are generated, so freeAll, run both by a failed init and by release, deletes
 * whatever was made.
 */
#include "common/ostrel/flash/display_text.h"

#include "common/ostrel/flash/display_text_images.h"
#include "common/ostrel/flash/gl_api.h"

namespace ostrel {

namespace images = display_text_images;

namespace {

constexpr size_t kIconPixels = static_cast<size_t>(images::kIconSide) * images::kIconSide;
constexpr size_t kSheetPixels =
    static_cast<size_t>(images::kGlyphSheetSide) * images::kGlyphSheetSide;
constexpr size_t kImagePixels = static_cast<size_t>(images::kImageSide) * images::kImageSide;

// Errors left by earlier GL work are not this upload's; at most this many are read away.
constexpr int kStaleErrorReads = 16;

// upload reads GetError once after its calls, so a leftover error would fail it; the cap ends the
// loop even if errors keep coming.
void clearStaleErrors() {
  const GlApi& g = gl();
  int reads = 0;
  while (reads < kStaleErrorReads && g.GetError() != GL_NO_ERROR) ++reads;
}

}  // namespace

DisplayText::~DisplayText() { release(); }

bool DisplayText::decodeIcon(const uint8_t* data, size_t size, std::vector<uint16_t>& out) {
  if (data == nullptr || size < images::kIconHeaderBytes + kIconPixels * 2) return false;
  out.resize(kIconPixels);
  const uint8_t* p = data + images::kIconHeaderBytes;
  for (size_t i = 0; i < kIconPixels; ++i, p += 2) {
    // Example: bytes 0xD2, 0x04 give red 2, green 13, blue 4 and stored alpha 0, so alpha 15 and
    // the pixel 0x2D4F.
    const uint32_t red = p[0] & 0xFu;
    const uint32_t green = p[0] >> 4;
    const uint32_t blue = p[1] & 0xFu;
    const uint32_t alpha = 15u - (p[1] >> 4);
    out[i] = static_cast<uint16_t>(red << 12 | green << 8 | blue << 4 | alpha);
  }
  return true;
}

bool DisplayText::decodeGlyphSheet(const uint8_t* data, size_t size, std::vector<uint16_t>& out) {
  if (data == nullptr || size < kSheetPixels) return false;
  out.resize(kSheetPixels);
  // 0xF0 gives 0xFFFF, while 0x00 gives 0xFFF0, which is white with zero alpha.
  for (size_t i = 0; i < kSheetPixels; ++i) out[i] = static_cast<uint16_t>(0xFFF0u | data[i] >> 4);
  return true;
}

bool DisplayText::decodeImage(const uint8_t* data, size_t size, std::vector<uint16_t>& out) {
  if (data == nullptr || size < 4) return false;
  const uint32_t stored = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                          static_cast<uint32_t>(data[2]) << 16 |
                          static_cast<uint32_t>(data[3]) << 24;
  // A stored 53 and a stored 52 both give 52; with that header the data needs 52 + 32768 bytes,
  // and header is compared with size before subtracting so the difference cannot wrap.
  const size_t header = stored & ~3u;
  // The pixels must lie inside the data, whatever the stored header size claims.
  if (header > size || size - header < kImagePixels * 2) return false;
  out.resize(kImagePixels);
  const uint8_t* p = data + header;
  for (size_t i = 0; i < kImagePixels; ++i, p += 2) {
    out[i] = static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  return true;
}

uint32_t DisplayText::getTextureName(int32_t slot) const {
  if (slot < 0 || slot >= kTextureCount) return 0;
  return m_textures[static_cast<size_t>(slot)];
}

uint8_t DisplayText::getWindowFlag(int32_t index) const {
  if (index < 0 || index >= kWindowCount) return 0;
  return m_windows[static_cast<size_t>(index)].flag;
}

bool DisplayText::upload(int32_t slot, int32_t side, uint32_t format, uint32_t type,
                         const std::vector<uint16_t>& pixels) {
  const GlApi& g = gl();
  GLuint name = 0;
  g.GenTextures(1, &name);
  // Recorded before anything can fail, so freeAll deletes the name even when this upload reports
  // an error.
  m_textures[static_cast<size_t>(slot)] = name;
  g.BindTexture(GL_TEXTURE_2D, name);
  g.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
  g.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  g.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), side, side, 0, format, type,
               pixels.data());
  return g.GetError() == GL_NO_ERROR;
}

bool DisplayText::init(uint32_t width, uint32_t height) {
  // Set on every call, even once initialised: a 960 x 640 view gives 2 and 2.
  m_screenScaleX = static_cast<float>(width) / kBaseWidth;
  m_screenScaleY = static_cast<float>(height) / kBaseHeight;
  if (m_initialised) return true;

  clearStaleErrors();
  std::vector<uint16_t> pixels;
  bool ok = true;
  for (int32_t i = 0; ok && i < images::kIconCount; ++i) {
    const std::vector<uint8_t>& stored = images::icon(i);
    ok = decodeIcon(stored.data(), stored.size(), pixels) &&
         upload(kFirstIconSlot + i, images::kIconSide, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, pixels);
  }
  if (ok) {
    const std::vector<uint8_t>& stored = images::glyphSheet();
    ok = decodeGlyphSheet(stored.data(), stored.size(), pixels) &&
         upload(kGlyphSheetSlot, images::kGlyphSheetSide, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                pixels);
  }
  // Allocated before the images so that the freeAll after an image failure drops it too; it is
  // filled only below.
  if (ok) m_indices.assign(static_cast<size_t>(kIndexCount), 0);
  for (int32_t i = 0; ok && i < images::kImageCount; ++i) {
    const std::vector<uint8_t>& stored = images::image(i);
    ok = decodeImage(stored.data(), stored.size(), pixels) &&
         upload(kFirstImageSlot + i, images::kImageSide, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, pixels);
  }
  if (!ok) {
    freeAll();
    return false;
  }

  // Quad 1 (i = 4) gives 4, 7, 5, 7, 4, 6; the last quad starts at 65528, so the largest index,
  // 65531, fits in 16 bits.
  for (int32_t q = 0; q < kQuadCount; ++q) {
    const auto i = static_cast<uint16_t>(q * 4);
    uint16_t* out = &m_indices[static_cast<size_t>(q) * 6];
    out[0] = i;
    out[1] = static_cast<uint16_t>(i + 3);
    out[2] = static_cast<uint16_t>(i + 1);
    out[3] = static_cast<uint16_t>(i + 3);
    out[4] = i;
    out[5] = static_cast<uint16_t>(i + 2);
  }
  m_maxCharacters = kMaxCharacters;
  m_vertices.assign(kVertexBytes, 0);
  m_vertexCount = 0;
  m_initialised = true;
  // Only a successful init sets the flags to 1; freeAll leaves them as they are.
  for (Window& window : m_windows) window.flag = 1;
  return true;
}

void DisplayText::deleteTextures() {
  const GlApi& g = gl();
  // The glyph sheet and the icons, then the two images (GL ignores names that are 0).
  g.DeleteTextures(kFirstImageSlot, m_textures.data());
  g.DeleteTextures(kTextureCount - kFirstImageSlot, m_textures.data() + kFirstImageSlot);
  // Zeroed so getTextureName then answers 0 and a second delete passes only zeros.
  m_textures.fill(0);
}

void DisplayText::freeAll() {
  // Assigning fresh vectors gives their storage back, which clear() would keep.
  m_indices = std::vector<uint16_t>();
  deleteTextures();
  m_initialised = false;
  m_vertices = std::vector<uint8_t>();
  m_vertexCount = 0;
}

void DisplayText::release() {
  if (!m_initialised) return;
  freeAll();
}

}  // namespace ostrel
