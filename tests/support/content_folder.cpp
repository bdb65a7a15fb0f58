/*
 * Writes the files that engine tests load, including raw bytes, PNG images through
 * stb_image_write, and bitmap-font descriptions together with their page image. Reading goes
 * through the stb_image decoder that the engine uses. ContentFolder builds a content folder and a
 * documents folder under its own directory m_dir. It then sets up a HostPlatform with those roots
 * and the directory itself as temporary space, and keeps it in m_scope for as long as the object
 * lives. Its path helpers only build paths under m_dir and create nothing apart from the roots
 * made in the constructor.
 */
#include "tests/support/content_folder.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// The decoder is the engine's (common/ostrel/flash/stb_image_impl.cpp).
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace ostrel::test {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream is checked after the write, so a failure at open or during the write raises the
  // same error.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  writeFile(path, std::string(bytes.begin(), bytes.end()));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writePng(const std::filesystem::path& path, int w, int h, const std::vector<uint8_t>& pixels) {
  // Relative paths are refused so that no test leaves images in whatever folder it happens to run
  // from.
  if (path.is_relative()) {
    throw std::runtime_error("a test writes \"" + path.string() +
                             "\" relative to the working folder: give it a path under the build "
                             "tree (test_support::testOutputPath)");
  }
  std::filesystem::create_directories(path.parent_path());
  // Pixels are tightly packed RGBA, which gives 4 bytes a pixel and a row stride of w * 4. stb
  // returns 0 when it cannot write.
  if (stbi_write_png(path.string().c_str(), w, h, 4, pixels.data(), w * 4) == 0) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::vector<uint8_t> readPng(const std::filesystem::path& path, int* w, int* h) {
  int channels = 0;
  // stb is asked for 4 channels whatever the file holds, and `channels` only receives the file's
  // own count. On failure an empty vector is returned, and *w and *h are not reset.
  stbi_uc* pixels = stbi_load(path.string().c_str(), w, h, &channels, 4);
  if (pixels == nullptr) return {};
  // The pixels are copied out of stb's buffer so it can be freed at once.
  std::vector<uint8_t> out(pixels, pixels + static_cast<size_t>(*w) * static_cast<size_t>(*h) * 4);
  stbi_image_free(pixels);
  return out;
}

void writePatternPng(const std::filesystem::path& path, int w, int h) {
  // Red is x, green is y and blue is x XOR y, cut to 8 bits, with full alpha. Pixel (3, 5), for
  // example, is 3, 5, 6, 255, so each pixel of a 64 x 32 page can be recognized.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p =
          &pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  writePng(path, w, h, pixels);
}

std::string fontDescription(const std::string& face, int size, int lineHeight, int base,
                            const std::vector<TestGlyph>& glyphs,
                            const std::vector<TestKerning>& kernings) {
  // Uses the AngelCode BMFont text layout. scaleW and scaleH are 64 and 32, and the single page is
  // page.png, matching the image that writeFont writes.
  std::string text = "info face=\"" + face + "\" size=" + std::to_string(size) +
                     " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
                     "padding=0,0,0,0 spacing=1,1 outline=0\n"
                     "common lineHeight=" +
                     std::to_string(lineHeight) + " base=" + std::to_string(base) +
                     " scaleW=64 scaleH=32 pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 "
                     "blueChnl=0\n"
                     "page id=0 file=\"page.png\"\n"
                     "chars count=" +
                     std::to_string(glyphs.size()) + "\n";
  for (const TestGlyph& g : glyphs) {
    text += "char id=" + std::to_string(g.id) + " x=" + std::to_string(g.x) +
            " y=" + std::to_string(g.y) + " width=" + std::to_string(g.width) +
            " height=" + std::to_string(g.height) + " xoffset=" + std::to_string(g.xoffset) +
            " yoffset=" + std::to_string(g.yoffset) + " xadvance=" + std::to_string(g.xadvance) +
            " page=0 chnl=15\n";
  }
  // The kernings section is written only when there is at least one pair.
  if (!kernings.empty()) {
    text += "kernings count=" + std::to_string(kernings.size()) + "\n";
    for (const TestKerning& k : kernings) {
      text += "kerning first=" + std::to_string(k.first) + " second=" + std::to_string(k.second) +
              " amount=" + std::to_string(k.amount) + "\n";
    }
  }
  return text;
}

void writeFont(const std::filesystem::path& fnt, const std::string& description) {
  // The page goes next to the .fnt file because the description refers to it by the bare name
  // page.png.
  writePatternPng(fnt.parent_path() / "page.png", 64, 32);
  writeFile(fnt, description);
}

std::unique_ptr<Font> loadFont(const std::filesystem::path& fnt, const std::string& description) {
  writeFont(fnt, description);
  // The result of Font::load goes into a unique_ptr, so it is freed with the pointer the caller
  // receives.
  return std::unique_ptr<Font>(Font::load(fnt.string().c_str()));
}

ContentFolder::ContentFolder() {
  std::filesystem::create_directories(content());
  std::filesystem::create_directories(m_dir.path() / "documents");
  HostRoots roots;
  roots.content = content().string();
  roots.documents = (m_dir.path() / "documents").string();
  // The directory itself serves as temporary space, so temporary files stay out of both content
  // and documents.
  roots.temporary = m_dir.str();
  m_platform = std::make_unique<HostPlatform>(roots);
  m_scope = std::make_unique<ScopedPlatform>(m_platform.get());
}

// m_scope is released explicitly first, so it ends while m_platform still exists.
ContentFolder::~ContentFolder() { m_scope.reset(); }

std::filesystem::path ContentFolder::content(const std::string& relative) const {
  // An empty relative path gives the content root itself.
  return relative.empty() ? m_dir.path() / "content" : m_dir.path() / "content" / relative;
}

std::filesystem::path ContentFolder::updated(const std::string& relative) const {
  // Updated content lives in documents/updated, a folder the constructor does not create.
  const auto root = m_dir.path() / "documents" / "updated";
  return relative.empty() ? root : root / relative;
}

std::filesystem::path ContentFolder::outside(const std::string& relative) const {
  // Gives paths inside the test directory but outside the content and documents roots.
  return relative.empty() ? m_dir.path() : m_dir.path() / relative;
}

}  // namespace ostrel::test
