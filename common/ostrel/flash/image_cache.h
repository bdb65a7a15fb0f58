// ImageCache: pictures that are not shipped content (downloaded player pictures) as textures,
// kept while somebody asks for them every frame and released in the first frame nobody does.
//
// Per frame, users call requestImage and getImage; the owner then calls update and resetUsage.
// A picture requested in frame N is loaded at the end of frame N (decoded to RGBA, placed in the
// top-left corner of a texture whose sides are the next powers of two) and can be drawn from
// frame N + 1 with the rectangle it covers.
//
// Pictures are untrusted files: a side above kMaxSide is refused before decoding, and sizes are
// computed in 64 bits. A file that cannot be decoded or is refused makes no entry.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/flash/texture.h"
#include "common/ostrel/string.h"

namespace ostrel {

class ImageCache {
 public:
  // The same limit as every texture loaded from a file.
  static constexpr int32_t kMaxSide = Texture::kMaxFileSide;

  ImageCache();
  // Releases every texture.
  ~ImageCache();
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  // Asks for the picture in this frame (duplicates allowed).
  void requestImage(const String& name);
  // The first entry of that name: its rectangle (u0, v0, u1, v1) and texture, true. Otherwise
  // *texture = null and false. Does not count as a request.
  bool getImage(const String& name, float rect[4], Texture** texture) const;
  // Matches the frame's requests to entries, releases the entries nobody asked for, and loads
  // the requests that matched none.
  void update();
  // Empties the requests and clears every entry's used flag.
  void resetUsage();
  // Forgets every entry and request without releasing textures.
  void clear();

  int32_t getEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
  // The next power of two at or above side (a power of two stays).
  static int32_t textureSide(int32_t side);

 private:
  struct Entry {
    Texture* texture;
    String name;
    bool used;
    float rect[4];
  };

  void loadImage(const String& name);

  bool m_textureFlags[2];
  std::vector<Entry> m_entries;
  std::vector<String> m_requests;
};

}  // namespace ostrel
