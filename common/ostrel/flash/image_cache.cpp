/*
 * Holds textures for pictures named by path, loads them on demand and releases each one in the
 * first update that finds nobody asked for it. Requests queue up during a frame. update marks
 * matching entries used, deletes the rest, then decodes each unmatched request with stb_image into
 * a zero-padded power-of-two RGBA texture. getImage only reads entries, so a picture can be drawn
 * from the frame after its first request.
 */
#include "common/ostrel/flash/image_cache.h"

#include <cstring>
#include <memory>

#include <stb/stb_image.h>

#include "common/ostrel/flash/texture.h"

namespace ostrel {

ImageCache::ImageCache() { clear(); }

ImageCache::~ImageCache() {
  // resetUsage clears every used flag first, so the update that follows deletes every texture;
  // clear alone would forget them without deleting.
  resetUsage();
  update();
  clear();
}

void ImageCache::requestImage(const String& name) { m_requests.push_back(name); }

bool ImageCache::getImage(const String& name, float rect[4], Texture** texture) const {
  for (const Entry& entry : m_entries) {
    if (entry.name == name) {
      std::memcpy(rect, entry.rect, sizeof entry.rect);
      *texture = entry.texture;
      return true;
    }
  }
  *texture = nullptr;
  return false;
}

void ImageCache::update() {
  std::vector<String> unmatched;
  for (const String& request : m_requests) {
    bool found = false;
    for (Entry& entry : m_entries) {
      if (entry.name == request) {
        entry.used = true;
        found = true;
        break;
      }
    }
    if (!found) unmatched.push_back(request);
  }
  // Requests that matched nothing are loaded only after the release pass, so an entry made in this
  // update is never dropped by it.
  m_requests.swap(unmatched);

  std::vector<Entry> kept;
  for (Entry& entry : m_entries) {
    if (entry.used) {
      entry.used = false;
      kept.push_back(std::move(entry));
    } else {
      delete entry.texture;
    }
  }
  m_entries.swap(kept);

  for (const String& request : m_requests) loadImage(request);
  m_requests.clear();
}

void ImageCache::resetUsage() {
  m_requests.clear();
  for (Entry& entry : m_entries) entry.used = false;
}

void ImageCache::clear() {
  m_textureFlags[0] = false;
  m_textureFlags[1] = false;
  m_entries.clear();
  m_requests.clear();
}

int32_t ImageCache::textureSide(int32_t side) {
  int32_t texture = 1;
  while (texture < side && texture < (1 << 30)) texture <<= 1;
  return texture;
}

void ImageCache::loadImage(const String& name) {
  // The header alone tells the size: an oversized picture is refused before it is decoded.
  int width = 0, height = 0, channels = 0;
  if (stbi_info(name.c_str(), &width, &height, &channels) == 0) return;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load(name.c_str(), &width, &height, &channels, 4), stbi_image_free);
  // The decoded size is checked again, as it need not match what the header claimed.
  if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;

  const int32_t textureWidth = textureSide(width);
  const int32_t textureHeight = textureSide(height);
  const uint64_t rowBytes = static_cast<uint64_t>(textureWidth) * 4;
  const uint64_t bytes = rowBytes * static_cast<uint64_t>(textureHeight);
  // Zero-filled, so the padding to the right of and below the picture is transparent black.
  std::vector<uint8_t> buffer(static_cast<size_t>(bytes), 0);
  const size_t pictureRow = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    std::memcpy(buffer.data() + static_cast<size_t>(y) * rowBytes,
                pixels.get() + static_cast<size_t>(y) * pictureRow, pictureRow);
  }
  pixels.reset();

  Entry entry;
  entry.texture = new Texture();
  entry.texture->create(textureWidth, textureHeight, 4, buffer.data(), 1, 1);
  entry.name = name;
  // The new entry counts as used until resetUsage clears its flag.
  entry.used = true;
  entry.rect[0] = 0.0f;
  entry.rect[1] = 0.0f;
  // The rectangle covers the picture only: a 300x200 picture in a 512x256 texture gives u1 =
  // 0.5859 and v1 = 0.78125.
  entry.rect[2] = static_cast<float>(width) / static_cast<float>(textureWidth);
  entry.rect[3] = static_cast<float>(height) / static_cast<float>(textureHeight);
  m_entries.push_back(std::move(entry));
}

}  // namespace ostrel
