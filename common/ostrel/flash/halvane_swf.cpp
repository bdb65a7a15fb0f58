/*
 * Reads one asset file's content into banks of textures, shape, clip and text field templates,
 * matrices and colour transforms, plus an export table, then hands out clones of the templates.
 * load and loadContent each wrap a source, either the LZMA reader or a memory buffer, and call
 * readContent. readContent runs readAll, which reads the header, then the exports, then the tags;
 * each tag's length bounds every read made through readBytes by way of m_recordEnd. After any
 * failure, later reads answer zeros, and reject keeps only the first message; readContent then
 * clears everything. After the end tag, checkReferences builds the id table and walks the clip
 * nesting.
 */
#include "common/ostrel/flash/halvane_swf.h"

#include <cstring>
#include <unordered_map>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/gl_api.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/shape.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/lzma_file_reader.h"

namespace ostrel {

namespace {

// Tag type codes dispatched by readTag; any other type is skipped by its length.
constexpr uint8_t kTagEnd = 0;
constexpr uint8_t kTagTexture = 1;
constexpr uint8_t kTagShape = 2;
constexpr uint8_t kTagMovieClip = 3;
constexpr uint8_t kTagTextField = 7;
constexpr uint8_t kTagMatrix = 8;
constexpr uint8_t kTagColorTransform = 9;

// Adapts LzmaFileReader to SwfSource by reference, so the reader must outlive it; in load both are
// locals and the source is declared after the reader.
class LzmaSource : public SwfSource {
 public:
  explicit LzmaSource(LzmaFileReader& reader) : m_reader(reader) {}
  bool read(void* out, size_t n) override {
    return m_reader.readBytes(static_cast<uint8_t*>(out), n);
  }
  const char* failure() const override { return m_reader.getFailure().c_str(); }

 private:
  LzmaFileReader& m_reader;
};

// Reads straight from a caller-owned buffer without copying it, so the buffer only needs to live
// while readContent runs.
class MemorySource : public SwfSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool read(void* out, size_t n) override {
    // Compares against the bytes left, so m_pos + n can never overflow. A short read consumes the
    // rest and fails: with size 10, pos 8 and n 4, 4 > 2, so pos becomes 10 and the answer is
    // false.
    if (n > m_size - m_pos) {
      m_pos = m_size;
      return false;
    }
    // Skips memcpy for zero bytes, so an empty buffer's pointer is never handed to it.
    if (n > 0) std::memcpy(out, m_data + m_pos, n);
    m_pos += n;
    return true;
  }
  // Running out of bytes is the only way a memory read fails.
  const char* failure() const override { return "the content ends early"; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

}  // namespace

// When a stage exists, its forgetTexture is given this entry's texture before the member is
// destroyed.
SWFTexture::~SWFTexture() {
  if (Stage* stage = Stage::getInstance()) stage->forgetTexture(&m_texture);
}

// The block is shared with every SwfHold, so it can outlive the file; its file pointer is how the
// last hold finds the file to delete.
HalvaneSWF::HalvaneSWF() : m_holdBlock(std::make_shared<SwfHoldBlock>()) {
  m_holdBlock->file = this;
}

HalvaneSWF::~HalvaneSWF() {
  // Holds that outlive a file deleted directly find no file and do nothing.
  m_holdBlock->file = nullptr;
  // clear releases the templates in dependency order before the banks go.
  clear();
}

// While any hold is live, the file is only marked orphaned; SwfHold::reset deletes it when the
// count reaches zero.
void HalvaneSWF::destroyWhenUnused(HalvaneSWF* file) {
  if (file == nullptr) return;
  if (file->m_holdBlock->holds > 0) {
    file->m_holdBlock->orphaned = true;
    return;
  }
  delete file;
}

// A hold on null holds nothing; otherwise it shares the block and counts one hold.
SwfHold::SwfHold(HalvaneSWF* file) {
  if (file == nullptr) return;
  m_block = file->m_holdBlock;
  ++m_block->holds;
}

// Releases this hold's own count first, then takes over other's block without touching the count;
// the moved-from shared_ptr is left empty, so other's reset does nothing.
SwfHold& SwfHold::operator=(SwfHold&& other) noexcept {
  if (this != &other) {
    reset();
    m_block = std::move(other.m_block);
  }
  return *this;
}

void SwfHold::reset() {
  if (m_block == nullptr) return;
  // The local copy keeps the block alive through the delete: the file's destructor drops its own
  // pointer to the block.
  const std::shared_ptr<SwfHoldBlock> block = std::move(m_block);
  m_block.reset();
  // Deletes only on the last hold, only for a file given up with destroyWhenUnused, and only if
  // the file was not deleted directly (its destructor nulls block->file).
  if (--block->holds == 0 && block->orphaned && block->file != nullptr) delete block->file;
}

void HalvaneSWF::clear() {
  // Clip templates first: they delete the instances they hold, which draw with the shapes'
  // commands and the textures.
  for (auto it = m_movieClips.rbegin(); it != m_movieClips.rend(); ++it) {
    (*it)->releaseTemplateData();
  }
  m_movieClips.clear();
  // Shapes release their commands, which point into the texture array, before that array is freed
  // just after.
  for (auto it = m_shapes.rbegin(); it != m_shapes.rend(); ++it) (*it)->releaseCommands();
  m_shapes.clear();
  m_textFields.clear();
  m_textures.reset();
  m_exportIds.clear();
  m_exportNames.clear();
  m_matrices.clear();
  m_colorTransforms.clear();
  m_templatesById.clear();
  // Counts and counters go back to zero so the getters describe an empty file; m_failed and
  // m_error are left alone, so a rejection message survives the clear.
  m_headerShapeCount = m_headerMovieClipCount = m_headerTextureCount = 0;
  m_headerTextFieldCount = m_headerMatrixCount = m_headerColorTransformCount = 0;
  m_matricesRead = m_colorTransformsRead = m_texturesRead = 0;
  m_loaded = false;
}

bool HalvaneSWF::load(const char* path) {
  clear();
  m_error = String();
  m_fileName = path != nullptr ? path : "";
  LzmaFileReader reader(m_fileName.c_str());
  if (!reader.isOpen()) {
    m_failed = true;
    m_error = "Can't open asset file " + m_fileName;
    Debugger::warning(m_error);
    return false;
  }
  LzmaSource source(reader);
  const int64_t declared = reader.getDeclaredSize();
  // A negative declared size means unknown; INT64_MAX then leaves the stream itself as the only
  // limit on a tag's length.
  m_contentSize = declared >= 0 ? declared : INT64_MAX;
  bool ok = readContent(source);
  // The content ends at its end tag, but the stream is checked to its own end: corruption in
  // its last bytes is reported only once they are decoded.
  if (ok) {
    // The answer is unused; what matters is whether the reader failed while decoding the rest.
    reader.atEnd();
    if (reader.hasFailed()) {
      reject(String::format("Error reading asset file %s: %s", m_fileName.c_str(),
                            reader.getFailure().c_str()));
      // clear also takes back the m_loaded that readContent had set.
      clear();
      ok = false;
    }
  }
  reader.close();
  return ok;
}

// The data is not copied, and m_contentSize is exact, so a tag length reaching past the buffer is
// refused before anything is read.
bool HalvaneSWF::loadContent(const char* name, const uint8_t* data, size_t size) {
  clear();
  m_error = String();
  m_fileName = name != nullptr ? name : "";
  MemorySource source(data, size);
  m_contentSize = static_cast<int64_t>(size);
  return readContent(source);
}

// The first message wins: callers unwinding after a rejection neither overwrite it nor warn again,
// while m_failed is still set so every later read stops.
bool HalvaneSWF::reject(const String& message) {
  if (m_error.isEmpty()) {
    m_error = message;
    Debugger::warning(message);
  }
  m_failed = true;
  return false;
}

// Checks in order: earlier failure, record bound, then source. Zero-filling lets callers use a
// value without checking each read. With a record starting at 100 of length 6, m_recordEnd is 106,
// so 4 bytes read at 104 reach 108 and overrun.
bool HalvaneSWF::readBytes(void* out, size_t n) {
  if (m_failed) {
    std::memset(out, 0, n);
    return false;
  }
  if (static_cast<int64_t>(m_bytesRead) + static_cast<int64_t>(n) > m_recordEnd) {
    // Reading past the record: the record's own length check names the fault.
    m_overran = true;
    m_failed = true;
    std::memset(out, 0, n);
    return false;
  }
  // A source failure leaves m_overran false, so readAll leaves it to readContent, which reports it
  // with the source's failure text.
  if (!m_source->read(out, n)) {
    m_failed = true;
    std::memset(out, 0, n);
    return false;
  }
  m_bytesRead += n;
  return true;
}

uint8_t HalvaneSWF::readByte() {
  uint8_t b = 0;
  readBytes(&b, 1);
  return b;
}

int32_t HalvaneSWF::readShort() {
  uint8_t b[2] = {0, 0};
  readBytes(b, 2);
  // Little-endian, sign-extended: bytes FE FF give 0xFFFE, which is -2.
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

// The same bytes read unsigned give 65534.
uint16_t HalvaneSWF::readUnsignedShort() { return static_cast<uint16_t>(readShort()); }

int32_t HalvaneSWF::readInt() {
  uint8_t b[4] = {0, 0, 0, 0};
  readBytes(b, 4);
  // Assembled in uint32 so no shift overflows a signed value; little-endian.
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) |
                              (static_cast<uint32_t>(b[3]) << 24));
}

std::unique_ptr<char[]> HalvaneSWF::readString() {
  const uint8_t length = readByte();
  // A failed length read also answers null, so callers test m_failed before taking null as no
  // string, as readAll does. Lengths run from 0 to 254, and the buffer adds one byte for the
  // terminator.
  if (length == 255 || m_failed) return nullptr;
  auto text = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  readBytes(text.get(), length);
  text[length] = '\0';
  return text;
}

// Goes through readBytes in 256-byte steps, so skipped bytes still count against the record and
// the source; zero or negative n reads nothing, and a failure stops the loop.
void HalvaneSWF::skipBytes(int64_t n) {
  uint8_t scratch[256];
  while (n > 0 && !m_failed) {
    const size_t step = n > 256 ? 256 : static_cast<size_t>(n);
    readBytes(scratch, step);
    n -= static_cast<int64_t>(step);
  }
}

SWFTexture* HalvaneSWF::getTextureForCommand(int32_t index) {
  // Checked against the records read so far, not the header count, so a command cannot use a slot
  // that has no texture yet.
  if (index < 0 || index >= m_texturesRead) {
    reject(String::format("Bitmap command uses texture %d before its record (%d read) in ", index,
                          m_texturesRead) +
           m_fileName);
    return nullptr;
  }
  SWFTexture& texture = m_textures[static_cast<size_t>(index)];
  // Empty textures are allowed in the file but refused here, at the point of use.
  if (texture.m_texture.getWidth() < 1 || texture.m_texture.getHeight() < 1) {
    reject(String::format("Bitmap command uses texture %d of size %dx%d in ", index,
                          texture.m_texture.getWidth(), texture.m_texture.getHeight()) +
           m_fileName);
    return nullptr;
  }
  return &texture;
}

// m_source is valid only inside this call. Per-read state is reset here; clear leaves it alone.
bool HalvaneSWF::readContent(SwfSource& source) {
  m_source = &source;
  m_bytesRead = 0;
  m_recordEnd = INT64_MAX;
  m_failed = false;
  m_overran = false;
  const bool ok = readAll();
  m_source = nullptr;
  if (!ok) {
    // No message yet means the source failed; the memory source, for example, gives "the content
    // ends early".
    if (m_error.isEmpty()) {
      reject(
          String::format("Error reading asset file %s: %s", m_fileName.c_str(), source.failure()));
    }
    clear();
    return false;
  }
  m_loaded = true;
  return true;
}

bool HalvaneSWF::readAll() {
  // Reads are not checked one by one: a failed read yields zeros, and m_failed is tested once the
  // header is in.
  m_headerShapeCount = readUnsignedShort();
  m_headerMovieClipCount = readUnsignedShort();
  m_headerTextureCount = readUnsignedShort();
  m_headerTextFieldCount = readUnsignedShort();
  m_headerMatrixCount = readUnsignedShort();
  m_headerColorTransformCount = readUnsignedShort();
  readByte();
  readShort();
  readShort();
  const int32_t exportCount = readShort();
  if (m_failed) return false;
  // The count is read as i16, so negative values are refused before they reach resize.
  if (exportCount < 0) {
    return reject(String::format("Bad export count %d in ", exportCount) + m_fileName);
  }
  m_exportIds.resize(static_cast<size_t>(exportCount));
  // These reads are unchecked; a failure here makes the first readString answer null with m_failed
  // set, which the loop below catches.
  for (int16_t& id : m_exportIds) id = static_cast<int16_t>(readShort());
  m_exportNames.resize(static_cast<size_t>(exportCount));
  for (auto& name : m_exportNames) {
    name = readString();
    if (m_failed) return false;
    if (name == nullptr) return reject("Export without a name in " + m_fileName);
  }

  // Banks are sized once from the header counts, and records fill them in order; the texture array
  // is never reallocated.
  m_textures = std::make_unique<SWFTexture[]>(static_cast<size_t>(m_headerTextureCount));
  m_matrices.resize(static_cast<size_t>(m_headerMatrixCount));
  m_colorTransforms.resize(static_cast<size_t>(m_headerColorTransformCount));

  for (;;) {
    const uint8_t type = readByte();
    const int32_t length = readInt();
    if (m_failed) return false;
    // A length past the content is refused before its body is read: with 1000 bytes of content,
    // 990 read and length 20, 20 > 10 is rejected.
    const int64_t left = m_contentSize - static_cast<int64_t>(m_bytesRead);
    if (length < 0 || length > left) {
      return reject(
          String::format("Didn't read tag properly. Type %d in %s", type, m_fileName.c_str()));
    }
    const uint64_t start = m_bytesRead;
    // Bounds every read made during the tag, including those of the Shape, MovieClip and TextField
    // load routines.
    m_recordEnd = static_cast<int64_t>(start) + length;
    const bool ok = readTag(type, length);
    // A broken rule was reported with its own message; a failed source is reported by
    // readContent.
    if (!m_error.isEmpty() || (m_failed && !m_overran)) return false;
    // A tag must consume exactly its length, so a body read short is refused as well as one that
    // overran.
    if (!ok || m_overran || m_bytesRead - start != static_cast<uint64_t>(length)) {
      return reject(
          String::format("Didn't read tag properly. Type %d in %s", type, m_fileName.c_str()));
    }
    // Lifted between tags so the next tag's type and length can be read.
    m_recordEnd = INT64_MAX;
    // The end tag is checked after the length test; it reads no body, so any length other than 0
    // is rejected.
    if (type == kTagEnd) break;
  }
  return checkReferences();
}

bool HalvaneSWF::readTag(uint8_t type, int32_t length) {
  switch (type) {
    case kTagEnd:
      return true;
    case kTagTexture:
      // Each kind is capped by its header count before anything is allocated.
      if (m_texturesRead >= m_headerTextureCount) {
        return reject("Trying to load too many textures from " + m_fileName);
      }
      if (!loadTexture(m_textures[static_cast<size_t>(m_texturesRead)])) return false;
      // The counter advances only on success, so m_texturesRead counts filled slots.
      ++m_texturesRead;
      return true;
    case kTagShape: {
      if (getShapeCount() >= m_headerShapeCount) {
        return reject("Trying to load too many shapes from " + m_fileName);
      }
      auto shape = std::make_unique<Shape>();
      if (!shape->load(*this)) return false;
      m_shapes.push_back(std::move(shape));
      return true;
    }
    case kTagMovieClip: {
      if (getMovieClipCount() >= m_headerMovieClipCount) {
        return reject("Trying to load too many MovieClips from " + m_fileName);
      }
      auto clip = std::make_unique<MovieClip>();
      if (!clip->load(*this)) return false;
      m_movieClips.push_back(std::move(clip));
      return true;
    }
    case kTagTextField: {
      if (getTextFieldCount() >= m_headerTextFieldCount) {
        return reject("Trying to load too many TextFields from " + m_fileName);
      }
      auto field = std::make_unique<TextField>();
      if (!field->load(*this)) return false;
      m_textFields.push_back(std::move(field));
      return true;
    }
    case kTagMatrix: {
      if (m_matricesRead >= m_headerMatrixCount) {
        return reject("Trying to load too many matrices from " + m_fileName);
      }
      Matrix2x3& m = m_matrices[static_cast<size_t>(m_matricesRead)];
      // 1/1024 fixed point: 1024 gives 1.0 and 512 gives 0.5; the translation is read in twips, so
      // 20 gives 1.0.
      m.a = static_cast<float>(readInt()) * (1.0f / 1024.0f);
      m.b = static_cast<float>(readInt()) * (1.0f / 1024.0f);
      m.c = static_cast<float>(readInt()) * (1.0f / 1024.0f);
      m.d = static_cast<float>(readInt()) * (1.0f / 1024.0f);
      m.tx = readTwip();
      m.ty = readTwip();
      ++m_matricesRead;
      // An overrun inside these reads is also caught by readAll's length check.
      return !m_failed;
    }
    case kTagColorTransform: {
      if (m_colorTransformsRead >= m_headerColorTransformCount) {
        return reject("Trying to load too many colour transforms from " + m_fileName);
      }
      ColorTransform& ct = m_colorTransforms[static_cast<size_t>(m_colorTransformsRead)];
      ct.addRed = readByte();
      ct.addGreen = readByte();
      ct.addBlue = readByte();
      ct.mulAlpha = readByte();
      ct.mulRed = readByte();
      ct.mulGreen = readByte();
      ct.mulBlue = readByte();
      ct.flags = 0;
      ++m_colorTransformsRead;
      return !m_failed;
    }
    default:
      // Already bounded: the length was checked against the content, and m_recordEnd limits the
      // skip.
      skipBytes(length);
      return !m_failed;
  }
}

bool HalvaneSWF::loadTexture(SWFTexture& texture) {
  const uint8_t format = readByte();
  const int32_t width = readShort();
  const int32_t height = readShort();
  if (m_failed) return false;
  // A texture with a side of 0 has no pixels; it is refused only where a drawing command uses
  // it (getTextureForCommand), so a file may carry one unused.
  if (width < 0 || height < 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    return reject(String::format("Bad texture size %dx%d in ", width, height) + m_fileName);
  }
  GLenum glFormat = GL_RGBA;
  GLenum glType = GL_UNSIGNED_BYTE;
  int32_t pixelBytes = 4;
  // Codes 2, 3, 4 and 6 use two bytes per pixel; any other code is read as four-byte RGBA.
  switch (format) {
    case 2:
      glType = GL_UNSIGNED_SHORT_4_4_4_4;
      pixelBytes = 2;
      break;
    case 3:
      glType = GL_UNSIGNED_SHORT_5_5_5_1;
      pixelBytes = 2;
      break;
    case 4:
      glFormat = GL_RGB;
      glType = GL_UNSIGNED_SHORT_5_6_5;
      pixelBytes = 2;
      break;
    case 6:
      glFormat = GL_LUMINANCE_ALPHA;
      pixelBytes = 2;
      break;
    default:
      break;
  }
  // For example, 16 × 8 in format 4 needs 16 × 8 × 2 = 256 bytes.
  const int64_t bytes = static_cast<int64_t>(width) * height * pixelBytes;
  // A record too short for its pixels is refused before anything is allocated.
  if (bytes > getRecordBytesLeft()) {
    // Marked as an overrun so readAll reports the tag as not read properly.
    m_overran = true;
    m_failed = true;
    return false;
  }
  texture.m_pixelFormat = format;
  if (bytes == 0) return true;  // no GL texture for no pixels
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(bytes)]);
  if (!readBytes(pixels.get(), static_cast<size_t>(bytes))) return false;
  texture.m_texture.createWithFormat(width, height, glFormat, glType, pixels.get(), 1, 1);
  return true;
}

DisplayObject* HalvaneSWF::findTemplate(int32_t id) const {
  // The id is narrowed to int16_t to match the table's keys.
  auto it = m_templatesById.find(static_cast<int16_t>(id));
  return it != m_templatesById.end() ? it->second : nullptr;
}

bool HalvaneSWF::checkReferences() {
  // The id table: shapes win over clips, clips over text fields, and within a kind the last
  // record wins, as a search from the last record of each bank in that order would find.
  for (auto& field : m_textFields)
    m_templatesById[static_cast<int16_t>(field->getId())] = field.get();
  // Later assignments overwrite earlier ones, so insertion order sets the priority: shapes are
  // assigned last and win.
  for (auto& clip : m_movieClips) m_templatesById[static_cast<int16_t>(clip->getId())] = clip.get();
  for (auto& shape : m_shapes) m_templatesById[static_cast<int16_t>(shape->getId())] = shape.get();

  for (size_t i = 0; i < m_exportIds.size(); ++i) {
    // Every export must name some template, of any kind.
    if (findTemplate(m_exportIds[i]) == nullptr) {
      return reject(String::format("Export %s names no record (id %d) in ", m_exportNames[i].get(),
                                   m_exportIds[i]) +
                    m_fileName);
    }
  }
  // Objects one instance of each clip makes (itself included); clips must nest without a cycle
  // and not too deep, and all of them together stay within kMaxObjects.
  std::unordered_map<const MovieClip*, int64_t> objects;
  // Marks the clips on the current path; meeting one of them again means a cycle.
  std::unordered_map<const MovieClip*, bool> visiting;
  struct Walker {
    HalvaneSWF& swf;
    std::unordered_map<const MovieClip*, int64_t>& objects;
    std::unordered_map<const MovieClip*, bool>& visiting;
    // -1: rejected.
    int64_t count(const MovieClip& clip, int32_t depth) {
      // Memoised, so a clip used many times is walked once. A clip with one shape child and one
      // child clip worth 3 counts 1 + 1 + 3 = 5.
      if (auto it = objects.find(&clip); it != objects.end()) return it->second;
      // Depth starts at 0 for each top-level clip, so a chain may hold up to kMaxNesting + 1
      // clips.
      if (depth > kMaxNesting) {
        swf.reject(String::format("MovieClips nest deeper than %d in ", kMaxNesting) +
                   swf.m_fileName);
        return -1;
      }
      // Runs after the memo lookup, so a clip that was already finished is never taken for a
      // cycle.
      if (visiting[&clip]) {
        swf.reject(String::format("MovieClip %d contains itself in ", clip.getId()) +
                   swf.m_fileName);
        return -1;
      }
      visiting[&clip] = true;
      int64_t total = 1;
      for (int16_t id : clip.getTimeline()->childIds) {
        DisplayObject* child = swf.findTemplate(id);
        if (child == nullptr) {
          swf.reject(String::format("MovieClip %d has a child id %d that names no record in ",
                                    clip.getId(), id) +
                     swf.m_fileName);
          return -1;
        }
        int64_t n = 1;
        if (child->isMovieClip()) {
          n = count(*static_cast<const MovieClip*>(child), depth + 1);
          if (n < 0) return -1;
        }
        total += n;
        // Checked after each child so a huge clip stops early.
        if (total > kMaxObjects) {
          swf.reject(String::format("MovieClip %d would make more than %lld objects in ",
                                    clip.getId(), static_cast<long long>(kMaxObjects)) +
                     swf.m_fileName);
          return -1;
        }
      }
      visiting[&clip] = false;
      objects[&clip] = total;
      return total;
    }
  } walker{*this, objects, visiting};
  int64_t all = 0;
  // Sums one instance of every clip, nested objects included, and keeps the sum under kMaxObjects.
  for (auto& clip : m_movieClips) {
    const int64_t n = walker.count(*clip, 0);
    if (n < 0) return false;
    all += n;
    if (all > kMaxObjects) {
      return reject(String::format("The MovieClips would make more than %lld objects in ",
                                   static_cast<long long>(kMaxObjects)) +
                    m_fileName);
    }
  }
  return true;
}

DisplayObject* HalvaneSWF::cloneTemplate(int32_t id) {
  DisplayObject* source = findTemplate(id);
  if (source == nullptr) {
    Debugger::warning(String::format("Unable to create DisplayObject id %d, ", id) + m_fileName);
    return nullptr;
  }
  // The clone is given the file; cloneTemplate alone adds no hold.
  return source->clone(this);
}

DisplayObject* HalvaneSWF::createDisplayObject(int32_t id) {
  DisplayObject* object = cloneTemplate(id);
  // Only objects handed to outside callers hold the file.
  if (object != nullptr) object->holdFile(this);
  return object;
}

MovieClip* HalvaneSWF::createMovieClip(const char* exportName) {
  // A rejected file was cleared and has no exports, so it is refused here with its own warning.
  if (!m_loaded) {
    Debugger::warning(String::format("Unable to create MovieClip %s: %s was not loaded",
                                     exportName != nullptr ? exportName : "(null)",
                                     m_fileName.c_str()));
    return nullptr;
  }
  if (exportName == nullptr) Debugger::error("Invalid export name: 0, fileName " + m_fileName);
  // Scans from the last export, so among duplicate names the last one wins.
  for (int32_t i = getExportCount() - 1; i >= 0; --i) {
    const char* name = m_exportNames[static_cast<size_t>(i)].get();
    if (std::strcmp(name, exportName) != 0) continue;
    DisplayObject* source = findTemplate(m_exportIds[static_cast<size_t>(i)]);
    if (source == nullptr || !source->isMovieClip()) {
      Debugger::warning(
          String::format("Export %s of %s is not a MovieClip", exportName, m_fileName.c_str()));
      return nullptr;
    }
    // The cast is safe because isMovieClip was checked just above.
    auto* clip = static_cast<MovieClip*>(source->clone(this));
    if (clip != nullptr) {
      clip->setExportName(name);
      clip->holdFile(this);
    }
    return clip;
  }
  // A downloaded file that lacks one export must not end the game: warn and answer null.
  Debugger::warning(String::format("Unable to find MovieClip with export name: %s, %s", exportName,
                                   m_fileName.c_str()));
  return nullptr;
}

bool HalvaneSWF::hasExportName(const char* exportName) const {
  if (exportName == nullptr) {
    Debugger::error("hasExportName: Invalid export name: 0, fileName " + m_fileName);
  }
  // Same scan as createMovieClip; a cleared or rejected file has no exports and answers false.
  for (int32_t i = getExportCount() - 1; i >= 0; --i) {
    if (std::strcmp(m_exportNames[static_cast<size_t>(i)].get(), exportName) == 0) return true;
  }
  return false;
}

}  // namespace ostrel
