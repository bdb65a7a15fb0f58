// Writer of the engine's asset files (".sc"): a description of the textures, shapes, text
// fields, matrices, colour transforms, movie clips and exports of one file, turned into the
// file's content and compressed into the LZMA container. The content compiler, the tests, the
// benchmarks and the fuzz seeds all write their asset files with it.
//
// The writer checks nothing: it writes what it is given, so tests can describe broken files
// (indices out of range, wrong counts) as easily as good ones. ScBytes writes single values and
// raw tags for content the description cannot express.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace contentkit {

// Tag types of the content.
namespace sctag {
constexpr uint8_t kEnd = 0;
constexpr uint8_t kTexture = 1;
constexpr uint8_t kShape = 2;
constexpr uint8_t kMovieClip = 3;
constexpr uint8_t kBitmapCommand = 4;
constexpr uint8_t kFrame = 5;
constexpr uint8_t kColorFillCommand = 6;
constexpr uint8_t kTextField = 7;
constexpr uint8_t kMatrix = 8;
constexpr uint8_t kColorTransform = 9;
}  // namespace sctag

// Bytes per pixel of a texture pixel format (4 for 0, 1, 5 and unknown codes, 2 for 2, 3, 4, 6).
int32_t scBytesPerPixel(uint8_t pixelFormat);

// Little-endian value writer.
class ScBytes {
 public:
  void u8(uint8_t v) { bytes.push_back(v); }
  void i16(int16_t v);
  void u16(uint16_t v) { i16(static_cast<int16_t>(v)); }
  void i32(int32_t v);
  // Length byte and text; nullopt writes the length 255 (no string). Longer texts than 254
  // bytes are cut.
  void str(const std::optional<std::string>& s);
  void raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  // type, the body's length, the body.
  void tag(uint8_t type, const std::vector<uint8_t>& body);

  std::vector<uint8_t> bytes;
};

struct ScTexture {
  uint8_t pixelFormat = 0;
  int16_t width = 0;
  int16_t height = 0;
  // width * height * scBytesPerPixel(pixelFormat) bytes, rows first to last; the 16-bit
  // formats as little-endian values.
  std::vector<uint8_t> pixels;
};

struct ScBitmapCommand {
  uint8_t textureIndex = 0;
  int32_t xy[8] = {};  // four corners, twentieths of a pixel
  int16_t uv[8] = {};  // four texture coordinates, texels
};

struct ScShape {
  int16_t id = 0;
  std::vector<ScBitmapCommand> commands;
  // The count written in the record; -1: commands.size().
  int32_t declaredCommandCount = -1;
};

struct ScTextField {
  int16_t id = 0;
  std::optional<std::string> fontName;
  int32_t color = 0;
  bool bold = false;
  bool italic = false;
  bool multiline = false;
  bool flag4 = false;
  uint8_t align = 0;
  uint8_t fontSize = 0;
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  bool outline = false;
  std::optional<std::string> text;
};

struct ScMatrix {
  int32_t a = 1024, b = 0, c = 0, d = 1024;  // 1024 = 1.0
  int32_t tx = 0, ty = 0;                    // twentieths of a pixel
};

struct ScColorTransform {
  uint8_t addRed = 0, addGreen = 0, addBlue = 0;
  uint8_t mulAlpha = 255, mulRed = 255, mulGreen = 255, mulBlue = 255;
};

struct ScPlacement {
  int16_t childIndex = 0;
  int16_t matrixIndex = -1;          // -1: identity
  int16_t colorTransformIndex = -1;  // -1: identity
};

struct ScFrame {
  std::optional<std::string> label;
  std::vector<ScPlacement> placements;
};

struct ScChild {
  int16_t id = 0;
  std::optional<std::string> name;
};

struct ScMovieClip {
  int16_t id = 0;
  uint8_t frameRate = 24;
  std::vector<ScChild> children;
  std::vector<ScFrame> frames;
  // The count written in the record; -1: frames.size().
  int32_t declaredFrameCount = -1;
};

struct ScExport {
  std::string name;
  int16_t id = 0;
};

struct ScFile {
  std::vector<ScTexture> textures;
  std::vector<ScMatrix> matrices;
  std::vector<ScColorTransform> colorTransforms;
  std::vector<ScShape> shapes;
  std::vector<ScTextField> textFields;
  std::vector<ScMovieClip> movieClips;
  std::vector<ScExport> exports;
};

// Record bodies, as the tag stream carries them.
std::vector<uint8_t> scTextureBody(const ScTexture& texture);
std::vector<uint8_t> scShapeBody(const ScShape& shape);
std::vector<uint8_t> scMovieClipBody(const ScMovieClip& clip);
std::vector<uint8_t> scTextFieldBody(const ScTextField& field);
std::vector<uint8_t> scMatrixBody(const ScMatrix& matrix);
std::vector<uint8_t> scColorTransformBody(const ScColorTransform& ct);

// The header with counts from the description's banks and its exports.
std::vector<uint8_t> scHeader(const ScFile& file);
// The whole content, uncompressed: the header, then the records (textures, matrices, colour
// transforms, shapes, text fields, movie clips) and the end tag.
std::vector<uint8_t> scContent(const ScFile& file);
// The content in the LZMA container (the ".sc" file's bytes).
std::vector<uint8_t> scCompile(const ScFile& file);

}  // namespace contentkit
