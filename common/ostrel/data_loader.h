// Loaders of content files: one loader object per loaded file, made by the DataLoaderFactory
// from the last three bytes of the file's name, kept by the resource manager until the file is
// unloaded. A loader owns what it produced and releases it when deleted.
//
//   suffix            loader             product (getData)
//   "csv"             DataLoaderCSV      CSVNode*
//   "txt"             DataLoaderString   the file's bytes as a NUL-terminated C string
//   "son" (".json")   DataLoaderJSON     LogicJSONNode* (the root)
//
// These need nothing but the base and are registered by every factory. The loaders of GL
// content ("png"/"pvr" textures, "fnt" fonts, ".sc" asset files) belong to the display target
// (common/ostrel/flash/display_loaders.h), which registers them into a factory with
// registerDisplayLoaders; DisplayLoaderFactory is a factory with both sets.
//
// Sounds and music ("wav", "caf", "aif", "mp3") load through the sound system, whose target
// registers their loaders (client/sound/sound_loaders.h, registerSoundLoaders); a factory
// without them answers null for those names, and the resource manager warns "NO loader for : %s".
//
// Every loader checks that its file opened: a file that cannot be read leaves the loader empty
// with the warning "Cant find resource: <path>" (the font and texture loaders warn with their
// own texts), and the file still counts as loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ostrel/string.h"

namespace ostrel {

class CSVNode;
class DataFile;
class LogicJSONNode;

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
  // Makes a new empty loader; the caller owns it.
  using CreateLoader = ResourceDataLoader* (*)();

  // A factory with the base loaders ("csv", "txt", "son").
  DataLoaderFactory();
  virtual ~DataLoaderFactory() = default;
  DataLoaderFactory(const DataLoaderFactory&) = delete;
  DataLoaderFactory& operator=(const DataLoaderFactory&) = delete;

  // Makes names ending in suffix (exactly three bytes, case-sensitive) load with create,
  // replacing an earlier registration of the same suffix. Other suffix lengths are ignored.
  void registerLoader(const char* suffix, CreateLoader create);
  // A new empty loader for the name's last three bytes (case-sensitive), or null.
  virtual ResourceDataLoader* createLoader(const char* name);

 private:
  struct Registration {
    char suffix[3];
    CreateLoader create;
  };
  std::vector<Registration> m_loaders;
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
