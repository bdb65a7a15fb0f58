// Loaders of content files: one loader object per loaded file, made by the DataLoaderFactory
// from the last three bytes of the file's name, kept by the resource manager until the file is
// unloaded. A loader owns what it produced and releases it when deleted.
//
//   suffix            loader             product (getData)
//   "csv"             DataLoaderCSV      CSVNode*
//   "png", "pvr"      DataLoaderTexture  Texture*
//   "txt"             DataLoaderString   the file's bytes as a NUL-terminated C string
//   "fnt"             DataLoaderFont     Font*
//   "son" (".json")   DataLoaderJSON     LogicJSONNode* (the root)
//   ".sc"             DataLoaderFlash    HalvaneSWF* (the asset file; empty when rejected)
//
// Sounds and music ("wav", "caf", "aif", "mp3") have no loader yet: the factory answers null
// for them, and the resource manager warns "NO loader for : %s".
//
// Every loader checks that its file opened: a file that cannot be read leaves the loader empty
// with the warning "Cant find resource: <path>" (the font and texture loaders warn with their
// own texts), and the file still counts as loaded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/ostrel/string.h"

namespace ostrel {

class CSVNode;
class DataFile;
class Font;
class HalvaneSWF;
class LogicJSONNode;
class Texture;

class ResourceDataLoader {
 public:
  static constexpr int32_t kTypeString = 1;
  static constexpr int32_t kTypeTexture = 2;
  static constexpr int32_t kTypeFlash = 3;
  static constexpr int32_t kTypeCSV = 4;
  static constexpr int32_t kTypeFont = 5;
  static constexpr int32_t kTypeJSON = 6;
  static constexpr int32_t kTypeSound = 7;
  static constexpr int32_t kTypeMusic = 8;

  ResourceDataLoader() = default;
  virtual ~ResourceDataLoader() = default;
  ResourceDataLoader(const ResourceDataLoader&) = delete;
  ResourceDataLoader& operator=(const ResourceDataLoader&) = delete;

  // Loads the file at path, registered under name. The base calls loadFile(path).
  virtual void load(const char* path, const char* name);
  // The base reads the whole file into a DataFile and hands it to loadData.
  virtual void loadFile(const char* path);
  virtual void loadData(DataFile& file);
  virtual int32_t getType() const = 0;
  // The product, or null while there is none.
  virtual void* getData() const = 0;
};

class DataLoaderFactory {
 public:
  DataLoaderFactory() = default;
  virtual ~DataLoaderFactory() = default;
  DataLoaderFactory(const DataLoaderFactory&) = delete;
  DataLoaderFactory& operator=(const DataLoaderFactory&) = delete;

  // A new empty loader for the name's last three bytes (case-sensitive), or null.
  virtual ResourceDataLoader* createLoader(const char* name);
};

class DataLoaderString : public ResourceDataLoader {
 public:
  void loadData(DataFile& file) override;
  int32_t getType() const override { return kTypeString; }
  void* getData() const override { return const_cast<char*>(m_text.c_str()); }
  const std::string& getText() const { return m_text; }

 private:
  std::string m_text;
};

class DataLoaderTexture : public ResourceDataLoader {
 public:
  ~DataLoaderTexture() override;
  // Clamp-to-edge wrapping and linear filtering. A file that cannot be decoded warns
  // "cant create texture: %s"; the empty texture stays the product.
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeTexture; }
  void* getData() const override { return m_texture; }
  Texture* getTexture() const { return m_texture; }

 private:
  Texture* m_texture = nullptr;
};

class DataLoaderCSV : public ResourceDataLoader {
 public:
  ~DataLoaderCSV() override;
  // Reads the text (a NUL byte ends it), splits it at "\r\n" when it has one, else at "\n",
  // and parses the lines.
  void load(const char* path, const char* name) override;
  int32_t getType() const override { return kTypeCSV; }
  void* getData() const override { return m_node; }
  CSVNode* getNode() const { return m_node; }
  const String& getName() const { return m_name; }

 private:
  CSVNode* m_node = nullptr;
  String m_name;
};

class DataLoaderFont : public ResourceDataLoader {
 public:
  ~DataLoaderFont() override;
  // Loads the font and adds it to the FontManager when there is one. A font that does not load
  // warns "Can't load font: %s".
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeFont; }
  void* getData() const override { return m_font; }
  Font* getFont() const { return m_font; }

 private:
  Font* m_font = nullptr;
};

class DataLoaderFlash : public ResourceDataLoader {
 public:
  ~DataLoaderFlash() override;
  // Reads the asset file once (a second load does nothing). A file the reader rejects leaves
  // an empty asset file (its warning names the file).
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeFlash; }
  void* getData() const override { return m_swf.get(); }
  // The asset file, owned by the loader; it lives until the file is unloaded or reloaded and
  // then until the last object it handed out is deleted (see SwfHold).
  HalvaneSWF* getSWF() const { return m_swf.get(); }

 private:
  struct GiveUpFile {
    void operator()(HalvaneSWF* file) const;
  };
  std::unique_ptr<HalvaneSWF, GiveUpFile> m_swf;
};

class DataLoaderJSON : public ResourceDataLoader {
 public:
  ~DataLoaderJSON() override;
  // Reads the text (a NUL byte ends it) and parses it; malformed text leaves no root.
  void loadFile(const char* path) override;
  int32_t getType() const override { return kTypeJSON; }
  void* getData() const override { return m_root; }
  LogicJSONNode* getRoot() const { return m_root; }
  // The character count of the text read.
  int32_t getTextLength() const { return m_textLength; }
  // Hands the root to the caller; the loader keeps none.
  LogicJSONNode* takeRoot();

 private:
  LogicJSONNode* m_root = nullptr;
  int32_t m_textLength = 0;
};

// Reads a whole text file ("rb"): false (and nothing read) when it cannot be opened or sized,
// or is larger than kMaxTextFileBytes. The text ends at the first NUL byte.
bool readTextFile(const char* path, String& text);
constexpr int64_t kMaxTextFileBytes = int64_t{256} << 20;

}  // namespace ostrel
