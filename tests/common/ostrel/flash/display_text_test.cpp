// The display-text resources on the recording GL table: the decoders of the stored picture
// encodings, what init uploads (formats, filtering, decoded pixels), the quad index block, a
// GL error failing init without leaks, and release being safe twice.
#include "common/ostrel/flash/display_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/ostrel/flash/display_text_images.h"
#include "common/ostrel/flash/gl_api.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

namespace images = display_text_images;

TEST(DisplayTextDecodeTest, StoredEncodingsBecomeGlPixels) {
  std::vector<uint16_t> out;
  // Icon: header skipped; red, green nibbles; blue and inverted-alpha nibbles.
  std::vector<uint8_t> icon(16 + 16 * 16 * 2, 0xEE);
  const uint8_t pixels[] = {0x21, 0x53, 0xFF, 0x0F, 0x00, 0xF0, 0xA5, 0x7C};
  std::memcpy(icon.data() + 16, pixels, sizeof(pixels));
  ASSERT_TRUE(DisplayText::decodeIcon(icon.data(), icon.size(), out));
  ASSERT_EQ(out.size(), 256u);
  EXPECT_EQ(out[0], 0x123A);  // red 1, green 2, blue 3, alpha 15 - 5
  EXPECT_EQ(out[1], 0xFFFF);  // opaque white
  EXPECT_EQ(out[2], 0x0000);  // inverted alpha 15: transparent
  EXPECT_EQ(out[3], 0x5AC8);
  EXPECT_FALSE(DisplayText::decodeIcon(icon.data(), icon.size() - 1, out));

  // Glyph sheet: white, the byte's high nibble as alpha.
  std::vector<uint8_t> sheet(256 * 256, 0);
  sheet[1] = 0xF0;
  sheet[2] = 0x7F;
  ASSERT_TRUE(DisplayText::decodeGlyphSheet(sheet.data(), sheet.size(), out));
  ASSERT_EQ(out.size(), 65536u);
  EXPECT_EQ(out[0], 0xFFF0);
  EXPECT_EQ(out[1], 0xFFFF);
  EXPECT_EQ(out[2], 0xFFF7);
  EXPECT_FALSE(DisplayText::decodeGlyphSheet(sheet.data(), sheet.size() - 1, out));
}

TEST(DisplayTextDecodeTest, ImagePixelsFollowTheStoredHeaderSizeAndStayInsideTheData) {
  constexpr size_t kPixelBytes = 128 * 128 * 2;
  struct Case {
    const char* what;
    uint32_t headerWord;
    size_t size;
    bool ok;
    size_t pixelsAt;
  } cases[] = {
      {"52-byte header", 52, 52 + kPixelBytes, true, 52},
      {"size rounded down to a multiple of 4", 55, 52 + kPixelBytes, true, 52},
      {"bytes after the pixels are ignored", 8, 64 + kPixelBytes, true, 8},
      {"one pixel byte short", 52, 52 + kPixelBytes - 1, false, 0},
      {"header past the end", 0xFFFFFFF0u, 52 + kPixelBytes, false, 0},
      {"no header word", 0, 3, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data(c.size, 0);
    for (size_t i = 0; i < 4 && i < c.size; ++i) {
      data[i] = static_cast<uint8_t>(c.headerWord >> (8 * i));
    }
    if (c.ok) {
      data[c.pixelsAt] = 0x1F;  // first pixel 0xF81F, little-endian
      data[c.pixelsAt + 1] = 0xF8;
      data[c.pixelsAt + kPixelBytes - 2] = 0xE0;  // last pixel 0x07E0
      data[c.pixelsAt + kPixelBytes - 1] = 0x07;
    }
    std::vector<uint16_t> out{1, 2, 3};
    EXPECT_EQ(DisplayText::decodeImage(data.data(), data.size(), out), c.ok);
    if (c.ok) {
      ASSERT_EQ(out.size(), 128u * 128u);
      EXPECT_EQ(out.front(), 0xF81F);
      EXPECT_EQ(out.back(), 0x07E0);
    } else {
      EXPECT_EQ(out, (std::vector<uint16_t>{1, 2, 3}));  // left alone
    }
  }
}

// Every upload with a copy of its pixels, and a GL error to report after one of them.
struct Uploads {
  struct Upload {
    uint32_t texture;
    int64_t width, height, internalFormat, format, type;
    std::vector<uint16_t> pixels;
  };
  static inline std::vector<Upload> list;
  static inline uint32_t bound = 0;
  static inline int failAfter = -1;       // the upload (1-based) whose error check fails
  static inline bool staleError = false;  // an error left by earlier GL work
  static inline decltype(GlApi::TexImage2D) recordImage = nullptr;
  static inline decltype(GlApi::BindTexture) recordBind = nullptr;

  static void install(GlApi& table) {
    list.clear();
    failAfter = -1;
    staleError = false;
    recordImage = table.TexImage2D;
    recordBind = table.BindTexture;
    table.BindTexture = [](GLenum target, GLuint name) {
      bound = name;
      recordBind(target, name);
    };
    table.TexImage2D = [](GLenum target, GLint level, GLint internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLenum format, GLenum type,
                          const void* data) {
      const auto* p = static_cast<const uint16_t*>(data);
      list.push_back({bound, width, height, internalFormat, format, type,
                      std::vector<uint16_t>(p, p + static_cast<size_t>(width) * height)});
      recordImage(target, level, internalFormat, width, height, border, format, type, data);
    };
    table.GetError = []() -> GLenum {
      if (staleError) {
        staleError = false;
        return GL_INVALID_ENUM;
      }
      if (static_cast<int>(list.size()) == failAfter) {
        failAfter = -1;  // reported once
        return GL_OUT_OF_MEMORY;
      }
      return GL_NO_ERROR;
    };
  }
};

class DisplayTextTest : public ::testing::Test {
 protected:
  void SetUp() override { Uploads::install(gl.table); }
  test::RecordingGl gl;
};

TEST_F(DisplayTextTest, InitUploadsTheDecodedPicturesAndBuildsTheBuffers) {
  DisplayText text;
  ASSERT_TRUE(text.init(960, 640));
  EXPECT_TRUE(text.isInitialised());
  EXPECT_FLOAT_EQ(text.getScreenScaleX(), 2.0f);
  EXPECT_FLOAT_EQ(text.getScreenScaleY(), 2.0f);

  // The four icons, then the glyph sheet, then the two images.
  ASSERT_EQ(Uploads::list.size(), 7u);
  const int32_t slots[7] = {1, 2, 3, 4, 0, 5, 6};
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const Uploads::Upload& u = Uploads::list[i];
    EXPECT_EQ(u.texture, text.getTextureName(slots[i]));
    EXPECT_NE(u.texture, 0u);
    const bool image = i >= 5;
    const int64_t side = image ? 128 : i == 4 ? 256 : 16;
    EXPECT_EQ(u.width, side);
    EXPECT_EQ(u.height, side);
    EXPECT_EQ(u.internalFormat, image ? GL_RGB : GL_RGBA);
    EXPECT_EQ(u.format, image ? GL_RGB : GL_RGBA);
    EXPECT_EQ(u.type, image ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_SHORT_4_4_4_4);
  }
  EXPECT_EQ(gl.liveTextures.size(), 7u);
  // Linear filtering, set as float parameters, on every texture.
  const std::vector<test::GlCall> params = gl.callsNamed("TexParameterf");
  ASSERT_EQ(params.size(), 14u);
  for (const test::GlCall& p : params) {
    EXPECT_TRUE(p.args[1] == GL_TEXTURE_MIN_FILTER || p.args[1] == GL_TEXTURE_MAG_FILTER);
    EXPECT_EQ(p.args[2], static_cast<int64_t>(GL_LINEAR) * 1000);  // floats in thousandths
  }
  EXPECT_EQ(gl.count("TexParameteri"), 0u);

  // Decoded pixels. Icon 0 is a green disc: opaque in the middle, transparent in the corner;
  // its stored middle pixel is green 13, red 2, blue 4, inverted alpha 0.
  const std::vector<uint16_t>& disc = Uploads::list[0].pixels;
  EXPECT_EQ(disc[8 * 16 + 8], 0x2D4F);
  EXPECT_EQ(disc[0] & 0xF, 0);
  EXPECT_EQ(images::icon(0)[16 + (8 * 16 + 8) * 2 + 1] >> 4, 0);  // stored alpha inverted
  // The glyph sheet is white; cell 0x41 shows "4" then "1", whose top-left pixels differ:
  // the 4 has its top-left pixel, the 1 does not.
  const std::vector<uint16_t>& sheet = Uploads::list[4].pixels;
  const size_t cell = static_cast<size_t>(4 * 16) * 256 + 1 * 16;
  EXPECT_EQ(sheet[cell + 3 * 256 + 1], 0xFFFF);
  EXPECT_EQ(sheet[cell + 3 * 256 + 9], 0xFFF0);
  EXPECT_EQ(sheet[cell + 3 * 256 + 11], 0xFFFF);
  for (uint16_t p : sheet) ASSERT_EQ(p & 0xFFF0, 0xFFF0);
  // Image 0 ramps red across and green down over a blue of 12; image 1 is a checkerboard.
  const std::vector<uint16_t>& ramp = Uploads::list[5].pixels;
  EXPECT_EQ(ramp[0], 12);
  EXPECT_EQ(ramp[128 * 128 - 1], (31 << 11) | (63 << 5) | 12);
  const std::vector<uint16_t>& checker = Uploads::list[6].pixels;
  EXPECT_NE(checker[0], checker[16]);
  EXPECT_EQ(checker[0], checker[16 * 128 + 16]);

  // The index block: quad q with first vertex i = 4q is i, i+3, i+1, i+3, i, i+2.
  const std::vector<uint16_t>& indices = text.getIndices();
  ASSERT_EQ(indices.size(), 16383u * 6);
  EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 12),
            (std::vector<uint16_t>{0, 3, 1, 3, 0, 2, 4, 7, 5, 7, 4, 6}));
  EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
            (std::vector<uint16_t>{65528, 65531, 65529, 65531, 65528, 65530}));
  EXPECT_EQ(text.getVertexBytes(), 114688u);
  EXPECT_EQ(text.getVertexCount(), 0);
  EXPECT_EQ(text.getMaxCharacters(), 4096);
  EXPECT_EQ(text.getWindowFlag(0), 1);
  EXPECT_EQ(text.getWindowFlag(511), 1);

  // Initialised already: only the scales change.
  gl.clear();
  EXPECT_TRUE(text.init(480, 320));
  EXPECT_FLOAT_EQ(text.getScreenScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(text.getScreenScaleY(), 1.0f);
  EXPECT_TRUE(gl.calls.empty());
}

TEST_F(DisplayTextTest, ReleaseIsSafeTwiceAndInitWorksAgain) {
  DisplayText text;
  text.release();  // never initialised: nothing
  EXPECT_TRUE(gl.calls.empty());
  ASSERT_TRUE(text.init(480, 320));
  text.release();
  EXPECT_FALSE(text.isInitialised());
  EXPECT_TRUE(gl.liveTextures.empty());
  EXPECT_EQ(text.getTextureName(0), 0u);
  EXPECT_TRUE(text.getIndices().empty());
  EXPECT_EQ(text.getVertexBytes(), 0u);
  gl.clear();
  text.release();
  EXPECT_TRUE(gl.calls.empty());
  ASSERT_TRUE(text.init(480, 320));
  EXPECT_EQ(gl.liveTextures.size(), 7u);
}

TEST_F(DisplayTextTest, AGlErrorAfterAnUploadFailsInitAndFreesWhatWasMade) {
  struct Case {
    const char* what;
    int failAfter;
  } cases[] = {{"first icon", 1}, {"glyph sheet", 5}, {"last image", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Uploads::list.clear();
    Uploads::failAfter = c.failAfter;
    DisplayText text;
    EXPECT_FALSE(text.init(480, 320));
    EXPECT_EQ(static_cast<int>(Uploads::list.size()), c.failAfter);  // stops at the failure
    EXPECT_FALSE(text.isInitialised());
    EXPECT_TRUE(gl.liveTextures.empty());
    EXPECT_EQ(text.getTextureName(1), 0u);
    EXPECT_TRUE(text.getIndices().empty());
    EXPECT_EQ(text.getWindowFlag(0), 0);
    // The error was reported once: the next init succeeds.
    EXPECT_TRUE(text.init(480, 320));
    text.release();
  }
  // An error left over from earlier GL work is not the upload's.
  Uploads::staleError = true;
  DisplayText text;
  EXPECT_TRUE(text.init(480, 320));
}

}  // namespace
}  // namespace ostrel
