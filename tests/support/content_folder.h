// Test helpers for the content road: a temporary content folder and documents directory served
// by an installed platform, file writers, a PNG writer, and a loader factory that records the
// order in which files are loaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font.h"
#include "common/platform/host_platform.h"
#include "common/platform/platform.h"
#include "tests/support/temp_dir.h"

namespace ostrel::test {

// Writes the bytes, creating missing parent directories.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::string readFile(const std::filesystem::path& path);
// An RGBA PNG of w x h pixels (pixels: w * h * 4 bytes). The path must be absolute: a picture
// for a person to look at goes under the build tree (test_support::testOutputPath), never into
// the working folder, which is the checkout when a test program is run from there.
void writePng(const std::filesystem::path& path, int w, int h, const std::vector<uint8_t>& pixels);
// The RGBA pixels of a PNG (row 0 at the top) with its size; empty when it cannot be read.
std::vector<uint8_t> readPng(const std::filesystem::path& path, int* w, int* h);
// An RGBA PNG whose pixel (x, y) is (x, y, x ^ y, 255) (low bytes).
void writePatternPng(const std::filesystem::path& path, int w, int h);

// One glyph of a test font: its code point, its rectangle on the page, offsets and advance.
struct TestGlyph {
  int id, x, y, width, height, xoffset, yoffset, xadvance;
};
struct TestKerning {
  int first, second, amount;
};
// The text of a one-page bitmap font description whose page is "page.png" of 64 x 32 pixels.
std::string fontDescription(const std::string& face, int size, int lineHeight, int base,
                            const std::vector<TestGlyph>& glyphs,
                            const std::vector<TestKerning>& kernings = {});
// Writes the description as `fnt` with a pattern page "page.png" beside it.
void writeFont(const std::filesystem::path& fnt, const std::string& description);
// Writes the font as writeFont does and loads it; null when it does not load.
std::unique_ptr<Font> loadFont(const std::filesystem::path& fnt, const std::string& description);

// A content folder "<tmp>/content" and a documents directory "<tmp>/documents" (its updated
// root "<tmp>/documents/updated"), served by a HostPlatform installed for the object's life.
class ContentFolder {
 public:
  ContentFolder();
  ~ContentFolder();

  std::filesystem::path content(const std::string& relative = "") const;
  std::filesystem::path updated(const std::string& relative = "") const;
  std::filesystem::path outside(const std::string& relative = "") const;
  const ScopedTempDir& dir() const { return m_dir; }

 private:
  ScopedTempDir m_dir;
  std::unique_ptr<HostPlatform> m_platform;
  std::unique_ptr<ScopedPlatform> m_scope;
};

// The standard factory, recording each name it makes a loader for, in order.
class RecordingFactory : public DisplayLoaderFactory {
 public:
  explicit RecordingFactory(std::vector<std::string>* names) : m_names(names) {}
  ResourceDataLoader* createLoader(const char* name) override {
    m_names->push_back(name);
    return DisplayLoaderFactory::createLoader(name);
  }

 private:
  std::vector<std::string>* m_names;
};

}  // namespace ostrel::test
