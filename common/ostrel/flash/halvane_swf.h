// HalvaneSWF: one asset file (".sc") in memory: its textures, the templates of its shapes,
// movie clips and text fields, the matrices and colour transforms its clips' frames share, and
// its export table. Templates are never drawn; createMovieClip and createDisplayObject clone
// them. The objects createMovieClip and createDisplayObject hand out hold the file (SwfHold): a
// file made with `new` and given up with destroyWhenUnused lives until the last of them is
// deleted; a file deleted directly must outlive every object made from it.
//
// The content (after the LZMA container): a header of six u16 counts (shapes, movie clips,
// textures, text fields, matrices, colour transforms), a u8 and two u16 that are ignored, an
// i16 export count, the export ids and the export names; then tags {u8 type, i32 length, body}
// up to an end tag: 1 texture, 2 shape, 3 movie clip, 7 text field, 8 matrix, 9 colour
// transform, 0 end; other types are skipped.
//
// The file is untrusted content (updated files are downloaded). Every count, index, size and
// id is checked before it is used: a file that breaks a rule is rejected as a whole with one
// Debugger warning that names it and the rule, load answers false and the object stays empty.
// Nothing is read or written outside what was allocated, and a file whose clips would nest in
// a cycle, too deep, or into too many objects per instance is refused too. A texture with a
// side of 0 is allowed while no drawing command uses it; a clip's frame sub-tags are read in
// order without trusting their lengths (the clip record's own length is checked); and the
// compressed stream is checked to its end after the end tag.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/ostrel/flash/color_transform.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/swf_hold.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/string.h"

namespace ostrel {

class DisplayObject;
class LzmaFileReader;
class MovieClip;
class Shape;
class TextField;

// One texture of an asset file: the GL texture made from a texture record.
class SWFTexture {
 public:
  SWFTexture() = default;
  virtual ~SWFTexture();
  SWFTexture(const SWFTexture&) = delete;
  SWFTexture& operator=(const SWFTexture&) = delete;

  Texture* getTexture() { return &m_texture; }
  const Texture* getTexture() const { return &m_texture; }
  // The pixel format code of the record.
  uint8_t getPixelFormat() const { return m_pixelFormat; }

 private:
  friend class HalvaneSWF;
  Texture m_texture;
  uint8_t m_pixelFormat = 0;
};

// Where the content comes from: the LZMA reader, or bytes in memory.
class SwfSource {
 public:
  virtual ~SwfSource() = default;
  // Copies n bytes to out; false when the content ends first or cannot be decoded.
  virtual bool read(void* out, size_t n) = 0;
  // Why the last read failed ("" while none did).
  virtual const char* failure() const { return ""; }
};

class HalvaneSWF {
 public:
  // Largest texture side accepted.
  static constexpr int32_t kMaxTextureSide = 4096;
  // Deepest nesting of clips inside clips.
  static constexpr int32_t kMaxNesting = 64;
  // Most display objects the clips of one file may make: one instance of every clip together
  // (the templates keep one instance of each child), and so any one instance.
  static constexpr int64_t kMaxObjects = 250'000;

  HalvaneSWF();
  virtual ~HalvaneSWF();

  // Gives up a file made with `new`: deleted now when no object holds it, else when its last
  // hold is released. Null does nothing.
  static void destroyWhenUnused(HalvaneSWF* file);
  // The number of objects (and their owners' holds) keeping the file alive.
  int32_t getHoldCount() const { return m_holdBlock->holds; }
  HalvaneSWF(const HalvaneSWF&) = delete;
  HalvaneSWF& operator=(const HalvaneSWF&) = delete;

  // Reads the whole file at path. False (one warning naming the file) when it cannot be read
  // or breaks a rule; the object then holds nothing.
  bool load(const char* path);
  // The same over uncompressed content in memory; name is used in the messages.
  bool loadContent(const char* name, const uint8_t* data, size_t size);
  // True once a load succeeded.
  bool isLoaded() const { return m_loaded; }
  // The message of the rejection ("" when none).
  const String& getError() const { return m_error; }

  // A new object (owned by the caller, holding the file) cloned from the template with this id
  // (shapes first, then movie clips, then text fields, each searched from the last record).
  // Unknown id: a warning and null.
  DisplayObject* createDisplayObject(int32_t id);
  // The same without a hold, for the children the file's own templates own.
  DisplayObject* cloneTemplate(int32_t id);
  // A new clip from the export with this name (the last export of that name wins), its
  // exportName set; the caller owns it. A null name on a loaded file is a fatal error; an
  // unknown name gives the warning "Unable to find MovieClip with export name: <name>, <file>"
  // and null (a downloaded file that lacks one export must not end the game); a file that was
  // rejected gives a warning and null. An export that names a shape or a text field gives a
  // warning and null: it is no movie clip.
  MovieClip* createMovieClip(const char* exportName);
  // Whether an export has exactly this name; a null name is a fatal error.
  bool hasExportName(const char* exportName) const;

  // Entries of the banks, owned by the file and alive as long as it is; indices are checked by
  // the reader before any record uses them.
  SWFTexture* getTexture(int32_t index) { return &m_textures[static_cast<size_t>(index)]; }
  // Texture records read so far.
  int32_t getTexturesRead() const { return m_texturesRead; }
  const Matrix2x3& getMatrix(int32_t index) const { return m_matrices[static_cast<size_t>(index)]; }
  const ColorTransform& getColorTransform(int32_t index) const {
    return m_colorTransforms[static_cast<size_t>(index)];
  }

  int32_t getShapeCount() const { return static_cast<int32_t>(m_shapes.size()); }
  int32_t getMovieClipCount() const { return static_cast<int32_t>(m_movieClips.size()); }
  int32_t getTextureCount() const { return m_headerTextureCount; }
  int32_t getTextFieldCount() const { return static_cast<int32_t>(m_textFields.size()); }
  int32_t getMatrixCount() const { return static_cast<int32_t>(m_matrices.size()); }
  int32_t getColorTransformCount() const { return static_cast<int32_t>(m_colorTransforms.size()); }
  int32_t getExportCount() const { return static_cast<int32_t>(m_exportIds.size()); }
  const char* getExportName(int32_t index) const {
    return m_exportNames[static_cast<size_t>(index)].get();
  }
  int32_t getExportId(int32_t index) const { return m_exportIds[static_cast<size_t>(index)]; }
  const String& getFileName() const { return m_fileName; }

  // Templates, for inspection.
  const Shape& getShape(int32_t index) const { return *m_shapes[static_cast<size_t>(index)]; }
  const MovieClip& getMovieClip(int32_t index) const {
    return *m_movieClips[static_cast<size_t>(index)];
  }
  const TextField& getTextField(int32_t index) const {
    return *m_textFields[static_cast<size_t>(index)];
  }

  // --- Reading, for the records' load routines while load runs ---------------------------
  // Every read answers 0 (null) once the content failed or the current record's length is
  // used up; the failure is reported when the record ends.
  uint8_t readByte();
  int32_t readShort();  // i16, sign-extended
  uint16_t readUnsignedShort();
  int32_t readInt();
  bool readBoolean() { return readByte() == 1; }
  float readTwip() { return static_cast<float>(readInt()) / 20.0f; }
  // A short string: a u8 length, then the bytes; length 255 = no string (null).
  std::unique_ptr<char[]> readString();
  // Reads n bytes into out (zeros when they are not there).
  bool readBytes(void* out, size_t n);
  void skipBytes(int64_t n);
  // Bytes of content consumed so far.
  uint64_t getBytesRead() const { return m_bytesRead; }
  // Bytes left in the record being read.
  int64_t getRecordBytesLeft() const { return m_recordEnd - static_cast<int64_t>(m_bytesRead); }
  // Rejects the file with the message (the file is named by the caller's message); answers
  // false so callers can return it.
  bool reject(const String& message);
  bool hasFailed() const { return m_failed; }
  // The texture entry a bitmap command may use: read already, index in range, with pixels
  // (no side of 0); else null (and the file rejected).
  SWFTexture* getTextureForCommand(int32_t index);
  int32_t getHeaderMatrixCount() const { return m_headerMatrixCount; }
  int32_t getHeaderColorTransformCount() const { return m_headerColorTransformCount; }

 private:
  bool readContent(SwfSource& source);
  bool readAll();
  bool readTag(uint8_t type, int32_t length);
  bool loadTexture(SWFTexture& texture);
  // Checks that every child and export id names a template, and that clip nesting ends.
  bool checkReferences();
  void clear();
  // The template of an id: shapes before clips before text fields, the last record of a kind
  // first.
  DisplayObject* findTemplate(int32_t id) const;

  friend class SwfHold;

  SwfSource* m_source = nullptr;
  // Shared with the holds of live objects; an orphaned file (given up while held) is deleted
  // when the last goes.
  std::shared_ptr<SwfHoldBlock> m_holdBlock;
  int64_t m_contentSize = INT64_MAX;
  // A read went past the end of the record being read.
  bool m_overran = false;
  std::unordered_map<int16_t, DisplayObject*> m_templatesById;
  uint64_t m_bytesRead = 0;
  int64_t m_recordEnd = INT64_MAX;
  bool m_failed = false;
  bool m_loaded = false;
  String m_error;
  String m_fileName;

  int32_t m_headerShapeCount = 0;
  int32_t m_headerMovieClipCount = 0;
  int32_t m_headerTextureCount = 0;
  int32_t m_headerTextFieldCount = 0;
  int32_t m_headerMatrixCount = 0;
  int32_t m_headerColorTransformCount = 0;
  int32_t m_matricesRead = 0;
  int32_t m_colorTransformsRead = 0;
  int32_t m_texturesRead = 0;

  // Textures are made once at the header's count and never move: bitmap commands point into
  // them.
  std::unique_ptr<SWFTexture[]> m_textures;
  std::vector<std::unique_ptr<Shape>> m_shapes;
  std::vector<std::unique_ptr<MovieClip>> m_movieClips;
  std::vector<std::unique_ptr<TextField>> m_textFields;
  std::vector<int16_t> m_exportIds;
  std::vector<std::unique_ptr<char[]>> m_exportNames;
  std::vector<Matrix2x3> m_matrices;
  std::vector<ColorTransform> m_colorTransforms;
};

}  // namespace ostrel
