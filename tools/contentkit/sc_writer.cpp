/*
 * Serialises an ScFile description into the engine's uncompressed tag stream, then compresses it.
 * ScBytes appends little-endian values to its byte vector. Each sc*Body function fills a fresh
 * ScBytes for one record, scContent wraps those bodies in tags after the header, and scCompile
 * passes the result to compressLzmaContainer. Sizes wider than their field are narrowed by a cast
 * to the field's low bits.
 */
#include "tools/contentkit/sc_writer.h"

#include <algorithm>

#include "tools/contentkit/lzma_container.h"

namespace contentkit {

int32_t scBytesPerPixel(uint8_t pixelFormat) {
  switch (pixelFormat) {
    case 2:
    case 3:
    case 4:
    case 6:
      return 2;
    default:
      return 4;
  }
}

// The cast to unsigned keeps the two's-complement bits: -2 becomes 0xFFFE, written FE FF.
void ScBytes::i16(int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  bytes.push_back(static_cast<uint8_t>(u & 0xFF));
  bytes.push_back(static_cast<uint8_t>(u >> 8));
}

void ScBytes::i32(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  // Low byte first: 0x12345678 is written 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(u >> shift));
}

void ScBytes::str(const std::optional<std::string>& s) {
  if (!s) {
    u8(255);
    return;
  }
  // Capping at 254 keeps the length byte from reading as 255, the no-string marker; a 300-byte
  // text writes 254 and its first 254 bytes.
  const size_t n = std::min<size_t>(s->size(), 254);
  u8(static_cast<uint8_t>(n));
  bytes.insert(bytes.end(), s->begin(), s->begin() + static_cast<std::ptrdiff_t>(n));
}

void ScBytes::tag(uint8_t type, const std::vector<uint8_t>& body) {
  u8(type);
  // The length is 4 bytes little-endian, so a tag takes 5 bytes plus its body; the end tag is 00
  // 00 00 00 00.
  i32(static_cast<int32_t>(body.size()));
  raw(body);
}

std::vector<uint8_t> scTextureBody(const ScTexture& texture) {
  ScBytes w;
  w.u8(texture.pixelFormat);
  w.i16(texture.width);
  w.i16(texture.height);
  w.raw(texture.pixels);
  return w.bytes;
}

std::vector<uint8_t> scShapeBody(const ScShape& shape) {
  ScBytes w;
  w.i16(shape.id);
  // The declared count is written even when it differs from the commands that follow; a value over
  // 32767 wraps through the int16 cast.
  w.i16(static_cast<int16_t>(shape.declaredCommandCount >= 0
                                 ? shape.declaredCommandCount
                                 : static_cast<int32_t>(shape.commands.size())));
  // Each command is its own tag with a 49-byte body: 1 texture index, 8 × 4 corner bytes, 8 × 2
  // texture-coordinate bytes.
  for (const ScBitmapCommand& c : shape.commands) {
    ScBytes body;
    body.u8(c.textureIndex);
    for (int32_t v : c.xy) body.i32(v);
    for (int16_t v : c.uv) body.i16(v);
    w.tag(sctag::kBitmapCommand, body.bytes);
  }
  // Each shape's command list closes with its own end tag.
  w.tag(sctag::kEnd, {});
  return w.bytes;
}

std::vector<uint8_t> scMovieClipBody(const ScMovieClip& clip) {
  ScBytes w;
  w.i16(clip.id);
  w.u8(clip.frameRate);
  w.u16(static_cast<uint16_t>(clip.declaredFrameCount >= 0
                                  ? clip.declaredFrameCount
                                  : static_cast<int32_t>(clip.frames.size())));
  // All child ids come first, then all child names, both in children order.
  w.u16(static_cast<uint16_t>(clip.children.size()));
  for (const ScChild& child : clip.children) w.i16(child.id);
  for (const ScChild& child : clip.children) w.str(child.name);
  for (const ScFrame& frame : clip.frames) {
    ScBytes body;
    // A frame body: placement count, label, then 6 bytes per placement.
    body.i16(static_cast<int16_t>(frame.placements.size()));
    body.str(frame.label);
    for (const ScPlacement& p : frame.placements) {
      body.i16(p.childIndex);
      body.i16(p.matrixIndex);
      body.i16(p.colorTransformIndex);
    }
    w.tag(sctag::kFrame, body.bytes);
  }
  w.tag(sctag::kEnd, {});
  return w.bytes;
}

std::vector<uint8_t> scTextFieldBody(const ScTextField& f) {
  ScBytes w;
  w.i16(f.id);
  w.str(f.fontName);
  w.i32(f.color);
  w.u8(f.bold ? 1 : 0);
  w.u8(f.italic ? 1 : 0);
  w.u8(f.multiline ? 1 : 0);
  w.u8(f.flag4 ? 1 : 0);
  w.u8(f.align);
  w.u8(f.fontSize);
  w.i16(f.left);
  w.i16(f.top);
  w.i16(f.right);
  w.i16(f.bottom);
  w.u8(f.outline ? 1 : 0);
  w.str(f.text);
  return w.bytes;
}

std::vector<uint8_t> scMatrixBody(const ScMatrix& m) {
  ScBytes w;
  // Six 4-byte values in the order a, b, c, d, tx, ty: 24 bytes.
  for (int32_t v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) w.i32(v);
  return w.bytes;
}

std::vector<uint8_t> scColorTransformBody(const ScColorTransform& ct) {
  ScBytes w;
  // Seven bytes: the three additive channels, then alpha and the three multiplied channels.
  for (uint8_t v :
       {ct.addRed, ct.addGreen, ct.addBlue, ct.mulAlpha, ct.mulRed, ct.mulGreen, ct.mulBlue}) {
    w.u8(v);
  }
  return w.bytes;
}

std::vector<uint8_t> scHeader(const ScFile& file) {
  ScBytes w;
  // Bank counts are cast to 16 bits, so 65536 entries would be written as 0.
  w.u16(static_cast<uint16_t>(file.shapes.size()));
  w.u16(static_cast<uint16_t>(file.movieClips.size()));
  w.u16(static_cast<uint16_t>(file.textures.size()));
  w.u16(static_cast<uint16_t>(file.textFields.size()));
  w.u16(static_cast<uint16_t>(file.matrices.size()));
  w.u16(static_cast<uint16_t>(file.colorTransforms.size()));
  // Five zero bytes, written as one byte and two 16-bit values, sit between the bank counts and
  // the exports.
  w.u8(0);
  w.u16(0);
  w.u16(0);
  w.i16(static_cast<int16_t>(file.exports.size()));
  // Export ids all precede export names, both in exports order.
  for (const ScExport& e : file.exports) w.i16(e.id);
  for (const ScExport& e : file.exports) w.str(e.name);
  return w.bytes;
}

std::vector<uint8_t> scContent(const ScFile& file) {
  ScBytes w;
  w.raw(scHeader(file));
  // The record order differs from the header's count order, where shapes come first.
  for (const ScTexture& t : file.textures) w.tag(sctag::kTexture, scTextureBody(t));
  for (const ScMatrix& m : file.matrices) w.tag(sctag::kMatrix, scMatrixBody(m));
  for (const ScColorTransform& c : file.colorTransforms) {
    w.tag(sctag::kColorTransform, scColorTransformBody(c));
  }
  for (const ScShape& s : file.shapes) w.tag(sctag::kShape, scShapeBody(s));
  for (const ScTextField& f : file.textFields) w.tag(sctag::kTextField, scTextFieldBody(f));
  for (const ScMovieClip& m : file.movieClips) w.tag(sctag::kMovieClip, scMovieClipBody(m));
  // A final end tag closes the top-level stream.
  w.tag(sctag::kEnd, {});
  return w.bytes;
}

std::vector<uint8_t> scCompile(const ScFile& file) {
  const std::vector<uint8_t> content = scContent(file);
  // Default container options apply: preset 6 with the size known, so the stream carries no end
  // marker.
  return compressLzmaContainer(content.data(), content.size());
}

}  // namespace contentkit
