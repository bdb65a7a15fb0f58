/*
 * Turns decoded image files or caller pixels into GL textures and records, at upload, whether a
 * texture can be drawn without blending. loadFromFile, create and createWithFormat each delete the
 * previous GL name, store size and format, then go through upload. upload measures opacity
 * (allTexelsOpaque, then findOpaqueRect for translucent RGBA within the scan limit), makes and
 * binds a new name, sets wrap and filter, picks an unpack alignment and copies the texels. A
 * failed file load leaves size 0 and no name, and the destructor tells the Stage to forget the
 * texture before deleting its name.
 */
#include "common/ostrel/flash/texture.h"

#include <cstring>
#include <vector>

#include <stb/stb_image.h>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/string.h"

namespace ostrel {

namespace {

// The GL format of unsigned-byte pixels with that many channels: 1 luminance, 2 luminance and
// alpha, 4 RGBA, any other count RGB.
uint32_t formatOfChannels(int channels) {
  // stb_image reports 1 to 4 channels, so for a file the default case serves 3.
  switch (channels) {
    case 1:
      return GL_LUMINANCE;
    case 2:
      return GL_LUMINANCE_ALPHA;
    case 4:
      return GL_RGBA;
    default:
      return GL_RGB;
  }
}

// Used by both the header check and the post-decode check of loadFromFile, so both refusals give
// the same message.
void warnTooLarge(const char* path, int width, int height) {
  Debugger::warning(String::format("Could not load file '%s': %dx%d is larger than %dx%d\n", path,
                                   width, height, Texture::kMaxFileSide, Texture::kMaxFileSide));
}

}  // namespace

Texture::~Texture() {
  // The Stage must not bind a destroyed texture, nor skip binding a new one at this address.
  if (Stage* stage = Stage::getInstance()) stage->forgetTexture(this);
  deleteName();
  m_width = 0;
  m_height = 0;
  m_format = 0;
}

void Texture::release() { deleteName(); }

// Name 0 means no texture. Resetting to 0 after deleting means a second call, such as release
// followed by the destructor, deletes nothing.
void Texture::deleteName() {
  if (m_name != 0) {
    gl().DeleteTextures(1, &m_name);
    m_name = 0;
  }
}

// With no texture (name 0) this binds GL's default texture object, replacing whatever was bound.
void Texture::bind() const { gl().BindTexture(GL_TEXTURE_2D, m_name); }

// Picks the largest of 8, 4 and 2 that divides both the pixel address and the row size in bytes,
// else 1. Every type other than unsigned bytes counts 2 bytes per texel, and an unlisted
// unsigned-byte format counts 1. Example with an address aligned to 8: RGB of width 5 gives 15
// bytes a row, which is odd, so 1. RGBA of width 5 gives 20 bytes, which fails 8 but passes 4, so
// 4.
int32_t Texture::unpackAlignment(const void* pixels, int width, uint32_t format, uint32_t type) {
  int32_t bytesPerPixel = 1;
  if (type != GL_UNSIGNED_BYTE) {
    bytesPerPixel = 2;
  } else if (format == GL_RGBA) {
    bytesPerPixel = 4;
  } else if (format == GL_LUMINANCE_ALPHA) {
    bytesPerPixel = 2;
  } else if (format == GL_RGB) {
    bytesPerPixel = 3;
  }
  const uint64_t rowBytes = static_cast<uint64_t>(bytesPerPixel) * static_cast<uint32_t>(width);
  const uintptr_t address = reinterpret_cast<uintptr_t>(pixels);
  for (int32_t alignment : {8, 4, 2}) {
    const uint32_t mask = static_cast<uint32_t>(alignment - 1);
    if ((address & mask) == 0 && (rowBytes & mask) == 0) return alignment;
  }
  return 1;
}

// ANDs every alpha byte, so a single texel below 255 clears a bit; for example, alphas 255 and 254
// leave 254, which gives false. Only RGBA unsigned bytes are scanned. Luminance-alpha and other
// types give false without a look, as do null pixels and empty sizes.
bool Texture::allTexelsOpaque(int width, int height, uint32_t format, uint32_t type,
                              const void* pixels) {
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  // Formats without alpha are opaque whatever their texels.
  if (format == GL_RGB || format == GL_LUMINANCE) return true;
  if (format != GL_RGBA || type != GL_UNSIGNED_BYTE) return false;
  const auto* texel = static_cast<const uint8_t*>(pixels);
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint8_t all = 0xFF;
  for (size_t i = 0; i < count; ++i) all &= texel[i * 4 + 3];
  return all == 0xFF;
}

Texture::TexelRect Texture::findOpaqueRect(int width, int height, const uint8_t* rgba) {
  TexelRect best;
  // Under 3 texels a side, no texel has opaque neighbours on both sides, so nothing can qualify.
  if (rgba == nullptr || width < 3 || height < 3) return best;
  const auto w = static_cast<size_t>(width);
  auto opaque = [&](int32_t x, int32_t y) {
    return rgba[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4 + 3] == 0xFF;
  };
  // Row by row: for each column the run of usable texels (opaque with their neighbours) that
  // ends in this row, and the largest rectangle under that histogram by a stack of rising
  // heights. A row's usable texels come from three rows' opaque runs across three columns.
  std::vector<int32_t> heights(w, 0);
  std::vector<uint8_t> across(w, 0);  // texel x and its left and right neighbours opaque
  std::vector<uint8_t> rows[3] = {std::vector<uint8_t>(w), std::vector<uint8_t>(w),
                                  std::vector<uint8_t>(w)};
  auto fillAcross = [&](int32_t y, std::vector<uint8_t>& out) {
    for (int32_t x = 0; x < width; ++x) out[static_cast<size_t>(x)] = 0;
    for (int32_t x = 1; x + 1 < width; ++x) {
      out[static_cast<size_t>(x)] = opaque(x - 1, y) && opaque(x, y) && opaque(x + 1, y) ? 1 : 0;
    }
  };
  // Rows 0 and 1 are filled first. Each pass then fills row y+1 into the slot of row y-2, so three
  // vectors cycle through every row.
  fillAcross(0, rows[0]);
  fillAcross(1, rows[1]);
  std::vector<int32_t> stack;
  int64_t bestArea = 0;
  // Only rows 1 to height-2 can hold usable texels, since each one needs a row above and below.
  for (int32_t y = 1; y + 1 < height; ++y) {
    std::vector<uint8_t>& above = rows[static_cast<size_t>((y - 1) % 3)];
    std::vector<uint8_t>& here = rows[static_cast<size_t>(y % 3)];
    std::vector<uint8_t>& below = rows[static_cast<size_t>((y + 1) % 3)];
    fillAcross(y + 1, below);
    for (size_t x = 0; x < w; ++x) {
      across[x] = above[x] & here[x] & below[x];
      heights[x] = across[x] != 0 ? heights[x] + 1 : 0;
    }
    stack.clear();
    // x == width acts as a column of height 0 that pops every remaining entry. A column popped at
    // x is bounded on the left by the lower column beneath it on the stack, so its rectangle spans
    // [left, x). Example: heights 2, 3, 1 at x=2 pop column 1 (3×1=3), then column 0 (2×2=4).
    // Equal areas keep the first rectangle found.
    for (int32_t x = 0; x <= width; ++x) {
      const int32_t h = x < width ? heights[static_cast<size_t>(x)] : 0;
      while (!stack.empty() && heights[static_cast<size_t>(stack.back())] >= h) {
        const int32_t tall = heights[static_cast<size_t>(stack.back())];
        stack.pop_back();
        const int32_t left = stack.empty() ? 0 : stack.back() + 1;
        const int64_t area = int64_t{tall} * (x - left);
        if (area > bestArea) {
          bestArea = area;
          best = TexelRect{left, y + 1 - tall, x, y + 1};
        }
      }
      if (x < width) stack.push_back(x);
    }
  }
  return best;
}

uint32_t Texture::upload(int width, int height, uint32_t format, uint32_t type, const void* pixels,
                         int clamp, int linear) {
  m_opaque = allTexelsOpaque(width, height, format, type, pixels);
  // Reset on every upload, so a new picture never keeps the previous picture's rectangle.
  m_opaqueRect = TexelRect{};
  if (!m_opaque && pixels != nullptr && format == GL_RGBA && type == GL_UNSIGNED_BYTE &&
      int64_t{width} * height <= kMaxOpaqueScanTexels) {
    const TexelRect found = findOpaqueRect(width, height, static_cast<const uint8_t*>(pixels));
    if (found.area() >= kMinOpaqueTexels) m_opaqueRect = found;
  }
  const GlApi& g = gl();
  // GenTextures overwrites m_name, so both callers delete the previous name first.
  g.GenTextures(1, &m_name);
  g.BindTexture(GL_TEXTURE_2D, m_name);
  // Any nonzero clamp clamps to edge, but only linear == 1 selects linear filtering; 2 gives
  // nearest.
  const GLint wrap = clamp != 0 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  const GLint filter = linear == 1 ? GL_LINEAR : GL_NEAREST;
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  // The unpack alignment is global GL state read by TexImage2D, so it is set just before the copy.
  // With null pixels GL only allocates storage, and m_opaque stays false.
  g.PixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment(pixels, width, format, type));
  g.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type,
               pixels);
  return m_name;
}

uint32_t Texture::loadFromFile(const char* path, int clamp, int linear) {
  deleteName();
  // Whatever fails to load leaves an empty texture of size 0.
  m_width = 0;
  m_height = 0;
  // ".pvr" is matched anywhere in the path, not only as the extension.
  if (path == nullptr || std::strstr(path, ".pvr") != nullptr) return 0;
  int width = 0;
  int height = 0;
  int channels = 0;
  // The header tells the size: an oversized picture is refused before anything is decoded.
  if (stbi_info(path, &width, &height, &channels) != 0 &&
      (width > kMaxFileSide || height > kMaxFileSide)) {
    warnTooLarge(path, width, height);
    return 0;
  }
  // Passing 0 keeps the file's own channel count, which then picks the GL format.
  stbi_uc* pixels = stbi_load(path, &width, &height, &channels, 0);
  if (pixels == nullptr) {
    Debugger::warning(
        String::format("Could not load file '%s': %s\n", path, stbi_failure_reason()));
    return 0;
  }
  if (width > kMaxFileSide || height > kMaxFileSide) {  // the decoder saw another size
    stbi_image_free(pixels);
    warnTooLarge(path, width, height);
    return 0;
  }
  m_width = width;
  m_height = height;
  // Set before upload, which receives it as the format to use.
  m_format = formatOfChannels(channels);
  const uint32_t name = upload(width, height, m_format, GL_UNSIGNED_BYTE, pixels, clamp, linear);
  // TexImage2D has already copied the texels, so the decoded buffer can be freed here.
  stbi_image_free(pixels);
  return name;
}

uint32_t Texture::create(int width, int height, int channels, const void* pixels, int clamp,
                         int linear) {
  // For example, channels 3 gives GL_RGB unsigned bytes.
  return createWithFormat(width, height, formatOfChannels(channels), GL_UNSIGNED_BYTE, pixels,
                          clamp, linear);
}

uint32_t Texture::createWithFormat(int width, int height, uint32_t format, uint32_t type,
                                   const void* pixels, int clamp, int linear) {
  // Unlike loadFromFile, no side limit applies here. Size and format are stored as given before
  // the upload.
  deleteName();
  m_format = format;
  m_width = width;
  m_height = height;
  return upload(width, height, format, type, pixels, clamp, linear);
}

}  // namespace ostrel
