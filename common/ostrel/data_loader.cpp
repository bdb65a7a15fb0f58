#include "common/ostrel/data_loader.h"

#include "common/ostrel/flash/halvane_swf.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/data_file.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/font.h"
#include "common/ostrel/font_manager.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

void warnMissing(const char* path) {
  Debugger::warning(String::format("Cant find resource: %s", path != nullptr ? path : "(null)"));
}

}  // namespace

bool readTextFile(const char* path, String& text) {
  if (path == nullptr) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || size > kMaxTextFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size) + 1]);
  const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size), file);
  std::fclose(file);
  buffer[got] = '\0';
  text = String(buffer.get(), static_cast<int32_t>(got));
  return true;
}

// --- ResourceDataLoader and the factory ---------------------------------------------------------

void ResourceDataLoader::load(const char* path, const char* /*name*/) { loadFile(path); }

void ResourceDataLoader::loadFile(const char* path) {
  DataFile file(path);
  if (!file.isLoaded()) {
    warnMissing(path);
    return;
  }
  loadData(file);
}

void ResourceDataLoader::loadData(DataFile& /*file*/) {}

ResourceDataLoader* DataLoaderFactory::createLoader(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  if (length < 3) return nullptr;
  const char* suffix = name + length - 3;
  auto is = [suffix](const char* s) { return std::memcmp(suffix, s, 3) == 0; };
  if (is("csv")) return new DataLoaderCSV();
  if (is("png") || is("pvr")) return new DataLoaderTexture();
  if (is("txt")) return new DataLoaderString();
  if (is("fnt")) return new DataLoaderFont();
  if (is("son")) return new DataLoaderJSON();
  if (is(".sc")) return new DataLoaderFlash();
  // "wav"/"caf"/"aif" sounds and "mp3" music get their loaders with the sound system.
  return nullptr;
}

DataLoaderFlash::~DataLoaderFlash() = default;

void DataLoaderFlash::loadFile(const char* path) {
  if (m_swf != nullptr) return;
  m_swf = std::make_unique<HalvaneSWF>();
  m_swf->load(path);
}

// --- Loaders -----------------------------------------------------------------------------------

void DataLoaderString::loadData(DataFile& file) {
  if (!file.isScrambled()) {
    m_text.append(reinterpret_cast<const char*>(file.data()) + file.getReadPos(),
                  static_cast<size_t>(file.size() - file.getReadPos()));
    return;
  }
  while (!file.atEnd()) m_text.push_back(static_cast<char>(file.readByte()));
}

DataLoaderTexture::~DataLoaderTexture() {
  if (m_texture != nullptr) {
    m_texture->release();
    delete m_texture;
    m_texture = nullptr;
  }
}

void DataLoaderTexture::loadFile(const char* path) {
  delete m_texture;
  m_texture = new Texture();
  if (path == nullptr || m_texture->loadFromFile(path, 1, 1) == 0) {
    Debugger::warning(String::format("cant create texture: %s", path != nullptr ? path : "(null)"));
  }
}

DataLoaderCSV::~DataLoaderCSV() {
  delete m_node;
  m_node = nullptr;
}

void DataLoaderCSV::load(const char* path, const char* name) {
  m_name = String(name != nullptr ? name : "");
  String text;
  if (!readTextFile(path, text)) {
    warnMissing(path);
    return;
  }
  const String separator(text.contains(String("\r\n")) ? "\r\n" : "\n");
  std::unique_ptr<LogicArrayList<String>> lines(LogicStringUtil::split(text, separator));
  delete m_node;
  m_node = new CSVNode(lines.get(), m_name);
  if (!m_node->hasFailed() || name == nullptr) return;
  // A refused file (a downloaded update) never replaces the shipped one: that is loaded instead.
  const String shipped = ResourceManager::getResourcePath(name);
  if (shipped == String(path)) return;
  Debugger::warning(String::format("Refused %s; the shipped %s is used", path, name));
  load(shipped.c_str(), name);
}

DataLoaderFont::~DataLoaderFont() {
  if (m_font != nullptr) {
    if (FontManager* manager = FontManager::getInstance()) manager->removeFont(m_font);
    delete m_font;
    m_font = nullptr;
  }
}

void DataLoaderFont::loadFile(const char* path) {
  if (m_font != nullptr) {
    if (FontManager* manager = FontManager::getInstance()) manager->removeFont(m_font);
    delete m_font;
  }
  m_font = Font::load(path);
  if (m_font == nullptr) {
    Debugger::warning(String::format("Can't load font: %s", path != nullptr ? path : "(null)"));
    return;
  }
  if (FontManager* manager = FontManager::getInstance()) manager->addFont(m_font);
}

DataLoaderJSON::~DataLoaderJSON() {
  if (m_root != nullptr) {
    m_root->destruct();
    delete m_root;
    m_root = nullptr;
  }
  m_textLength = 0;
}

void DataLoaderJSON::loadFile(const char* path) {
  String text;
  if (!readTextFile(path, text)) {
    warnMissing(path);
    return;
  }
  m_textLength = text.length();
  delete m_root;
  m_root = LogicJSONParser::parse(text);
}

LogicJSONNode* DataLoaderJSON::takeRoot() {
  LogicJSONNode* root = m_root;
  m_root = nullptr;
  return root;
}

}  // namespace ostrel
