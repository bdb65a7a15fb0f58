// The PNG encoder of the Game Center's photo files: Debian's stb_image_write, compiled here with
// static linkage so that no other copy of it in a program clashes with this one.
#include <cstdint>
#include <vector>

#include "client/social/game_center.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace ostrel {

bool encodeRgbaPNG(const GameCenterPhoto& photo, std::vector<uint8_t>* png) {
  png->clear();
  const int ok = stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
      },
      png, photo.width, photo.height, 4, photo.rgba.data(), photo.width * 4);
  return ok != 0 && !png->empty();
}

}  // namespace ostrel
