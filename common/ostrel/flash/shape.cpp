/*
 * Loads shapes from asset-file records and draws them as textured quads through the Stage.
 * Shape::load reads an id and a command count, allocates that many ShapeDrawBitmapCommand objects,
 * then walks tagged sub-records up to the end tag, loading each bitmap command: a texture index,
 * four corners in twips and four texel pairs turned into 0..65535 coordinates. render and hitTest
 * hand every command to the Stage, which queues the quad during a frame or, during a hit test,
 * only answers whether the point lies in it. render stamps the frame so that hitTest skips shapes
 * that were not drawn in it.
 */
#include "common/ostrel/flash/shape.h"

#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/stage.h"

namespace ostrel {

namespace {

constexpr uint8_t kShapeEndTag = 0;
constexpr uint8_t kBitmapCommandTag = 4;
constexpr uint8_t kColorFillCommandTag = 6;

// Truncates toward zero: 1.0 gives 65535 and 0.5 gives 32767; the mask wraps values outside 0..1,
// so 1.5 gives 98302 & 0xFFFF = 32766.
uint16_t toUnit16(float value) {
  return static_cast<uint16_t>(static_cast<int32_t>(value * 65535.0f) & 0xFFFF);
}

}  // namespace

bool ShapeDrawBitmapCommand::load(HalvaneSWF& swf) {
  // One byte, so 0..255; the file turns it into a texture it has already loaded, or null, which
  // fails the load.
  const int32_t textureIndex = swf.readByte();
  SWFTexture* texture = swf.getTextureForCommand(textureIndex);
  if (texture == nullptr) return false;
  m_texture = texture->getTexture();
  // Eight readTwip values: x then y of each of the four corners, in order.
  for (float& v : m_xy) v = swf.readTwip();
  const int32_t width = m_texture->getWidth();
  const int32_t height = m_texture->getHeight();
  for (int32_t corner = 0; corner < 4; ++corner) {
    const int32_t u = swf.readShort();
    const int32_t v = swf.readShort();
    // Sides are 1..4096 and coordinates 16-bit, so the products fit in 32 bits.
    m_uv[2 * corner] = static_cast<uint16_t>((u * 65535) / width);
    m_uv[2 * corner + 1] = static_cast<uint16_t>((v * 65535) / height);
  }
  // Reads past the end of the record are not checked one by one; they show up here as a failed
  // stream.
  return !swf.hasFailed();
}

void ShapeDrawBitmapCommand::setTexCoord(int32_t index, float u, float v) {
  m_uv[2 * index] = toUnit16(u);
  m_uv[2 * index + 1] = toUnit16(v);
}

bool ShapeDrawBitmapCommand::render(const Matrix2x3& m, const ColorTransform& ct,
                                    uint32_t flags) const {
  Stage* stage = Stage::getInstance();
  // Without a Stage nothing can be queued, so the command reports not drawn.
  if (stage == nullptr) return false;
  return stage->drawQuad(m, ct, m_xy, m_uv, m_texture, flags);
}

Shape::Shape(int32_t commandCount, bool allocate) {
  // Without its own array a shape has no commands to draw, whatever the count says.
  if (allocate && commandCount > 0) {
    m_commands = new ShapeDrawBitmapCommand[static_cast<size_t>(commandCount)];
    m_commandCount = commandCount;
    m_ownsCommands = true;
  }
}

Shape::~Shape() { releaseCommands(); }

void Shape::releaseCommands() {
  // Clones point at a template's array with m_ownsCommands false, so only the shape that allocated
  // the array deletes it.
  if (m_ownsCommands) delete[] m_commands;
  m_commands = nullptr;
  m_ownsCommands = false;
}

bool Shape::load(HalvaneSWF& swf) {
  m_id = static_cast<int16_t>(swf.readShort());
  const int32_t count = swf.readShort();
  if (count < 0) {
    return swf.reject(String::format("Bad command count %d of shape %d in ", count, m_id) +
                      swf.getFileName());
  }
  // Every command takes at least 5 + 49 bytes of the record.
  if (static_cast<int64_t>(count) * 54 > swf.getRecordBytesLeft()) {
    return swf.reject(
        String::format("Command count %d of shape %d exceeds its record in ", count, m_id) +
        swf.getFileName());
  }
  // The old commands are freed only once both header checks have passed, so a rejected header
  // leaves them in place.
  releaseCommands();
  m_commandCount = count;
  if (count > 0) {
    m_commands = new ShapeDrawBitmapCommand[static_cast<size_t>(count)];
    m_ownsCommands = true;
  }
  int32_t loaded = 0;
  for (;;) {
    const uint8_t type = swf.readByte();
    const int32_t length = swf.readInt();
    if (swf.hasFailed()) return false;
    // Start of this sub-record's body: once it has been handled exactly length bytes must have
    // been consumed.
    const uint64_t start = swf.getBytesRead();
    // The length is bounded by what is left of the record, so the skipBytes below cannot run past
    // it.
    if (length < 0 || length > swf.getRecordBytesLeft()) {
      return swf.reject("Didn't read pShape properly in " + swf.getFileName());
    }
    // The end tag carries a length too; as nothing is read for it, a non-zero length fails the
    // byte check below.
    if (type == kShapeEndTag) {
      // nothing
    } else if (type == kBitmapCommandTag) {
      // The array has as many slots as the header count; another bitmap command beyond them
      // rejects the file.
      if (loaded >= m_commandCount) {
        return swf.reject(String::format("Too many commands in shape %d of ", m_id) +
                          swf.getFileName());
      }
      if (!m_commands[loaded].load(swf)) return false;
      ++loaded;
    } else if (type == kColorFillCommandTag) {
      return swf.reject("HalvaneSWF::TAG_SHAPE_DRAW_COLOR_FILL_COMMAND not supported in " +
                        swf.getFileName());
    } else {
      // Any other tag is skipped by its length.
      swf.skipBytes(length);
    }
    if (swf.hasFailed()) return false;
    // For example, a bitmap command declaring length 60 that reads only 54 bytes is rejected here.
    if (swf.getBytesRead() - start != static_cast<uint64_t>(length)) {
      return swf.reject("Didn't read pShape properly in " + swf.getFileName());
    }
    if (type == kShapeEndTag) break;
  }
  // Only the commands the record carried are drawn.
  m_commandCount = loaded;
  return true;
}

bool Shape::render(const Matrix2x3& parentMatrix, const ColorTransform& parentColor,
                   uint32_t renderFlags, float dt) {
  // The base call comes first; the commands below read m_worldMatrix and m_worldColorTransform
  // after it.
  DisplayObject::render(parentMatrix, parentColor, renderFlags, dt);
  // Flags gather down the tree: those passed by the parent, this object's own and its colour
  // transform's.
  const uint32_t flags = renderFlags | m_renderFlags | m_worldColorTransform.flags;
  bool drawn = false;
  for (int32_t i = 0; i < m_commandCount; ++i) {
    drawn |= m_commands[i].render(m_worldMatrix, m_worldColorTransform, flags);
  }
  // Stamped only when something was drawn, with the low byte cleared so it can equal the Stage's
  // frame stamp; hitTest admits the shape only in that case.
  if (drawn) m_renderStamp = flags & ~RenderFlags::kLowByte;
  return drawn;
}

bool Shape::hitTest(const Matrix2x3& parentMatrix) {
  Stage* stage = Stage::getInstance();
  // A shape that drew nothing in the last frame, being hidden or clipped out, cannot be hit.
  if (stage == nullptr || m_renderStamp != stage->getFrameStamp()) return false;
  DisplayObject::hitTest(parentMatrix);
  // Last command first, the one drawn on top; during Stage::hitTestAt, render only tests the point
  // against the quad's box and the clip and queues nothing.
  for (int32_t i = m_commandCount - 1; i >= 0; --i) {
    if (m_commands[i].render(m_worldMatrix, m_worldColorTransform, 0)) return true;
  }
  return false;
}

DisplayObject* Shape::clone(HalvaneSWF* /*swf*/) {
  // The copy shares the template's command array without owning it, so it has to be deleted before
  // the template frees the array; its id stays at the default 0.
  Shape* copy = new Shape();
  copy->m_commandCount = m_commandCount;
  copy->m_commands = m_commands;
  return copy;
}

}  // namespace ostrel
