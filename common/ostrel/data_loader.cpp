/*
 * Turns content files into loader objects. DataLoaderFactory maps a name's last three bytes to a
 * creator function. The base loader reads through DataFile: load calls loadFile, which builds a
 * DataFile and passes it to loadData. The CSV and JSON loaders read through readTextFile instead.
 * When CSV parsing fails, the CSV loader reloads itself once from the shipped resource path of the
 * same name.
 */
#include "common/ostrel/data_loader.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/data_file.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/resource_manager.h"

namespace ostrel {

namespace {

// Each instantiation is a plain function with no captures, which is what the CreateLoader function
// pointer needs.
template <class Loader>
ResourceDataLoader* makeLoader() {
  return new Loader();
}

void warnMissing(const char* path) {
  Debugger::warning(String::format("Cant find resource: %s", path != nullptr ? path : "(null)"));
}

}  // namespace

bool readTextFile(const char* path, String& text) {
  if (path == nullptr) return false;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  long size = -1;
  // The size comes from seeking to the end. A stream that cannot seek or tell leaves -1 and is
  // refused below.
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || size > kMaxTextFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return false;
  }
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size) + 1]);
  const size_t got = std::fread(buffer.get(), 1, static_cast<size_t>(size), file);
  std::fclose(file);
  // The extra byte holds the terminator. got may be smaller than size when the read stops early,
  // and the text is then cut to got bytes.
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

DataLoaderFactory::DataLoaderFactory() {
  registerLoader("csv", &makeLoader<DataLoaderCSV>);
  registerLoader("txt", &makeLoader<DataLoaderString>);
  registerLoader("son", &makeLoader<DataLoaderJSON>);
}

void DataLoaderFactory::registerLoader(const char* suffix, CreateLoader create) {
  // Suffixes are stored without a terminator, so only exactly three bytes can be compared with
  // memcmp.
  if (suffix == nullptr || std::strlen(suffix) != 3 || create == nullptr) return;
  for (Registration& registration : m_loaders) {
    if (std::memcmp(registration.suffix, suffix, 3) == 0) {
      registration.create = create;
      return;
    }
  }
  Registration registration{};
  std::memcpy(registration.suffix, suffix, 3);
  registration.create = create;
  m_loaders.push_back(registration);
}

ResourceDataLoader* DataLoaderFactory::createLoader(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  if (length < 3) return nullptr;
  // For "data.json" the last three bytes are "son", which is why the JSON loader is registered
  // under that suffix.
  const char* suffix = name + length - 3;
  for (const Registration& registration : m_loaders) {
    if (std::memcmp(registration.suffix, suffix, 3) == 0) return registration.create();
  }
  // "wav"/"caf"/"aif" sounds and "mp3" music are registered with the sound system.
  return nullptr;
}

// --- Loaders -----------------------------------------------------------------------------------

void DataLoaderString::loadData(DataFile& file) {
  // Unscrambled bytes are appended in one copy from the read position to the end, and the position
  // is not moved. A scrambled file has to go byte by byte, because each byte depends on the next
  // seed step.
  if (!file.isScrambled()) {
    m_text.append(reinterpret_cast<const char*>(file.data()) + file.getReadPos(),
                  static_cast<size_t>(file.size() - file.getReadPos()));
    return;
  }
  while (!file.atEnd()) m_text.push_back(static_cast<char>(file.readByte()));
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
  // Deleting the previous node first lets load run again on the same loader, as the fallback below
  // does.
  delete m_node;
  m_node = new CSVNode(lines.get(), m_name);
  if (!m_node->hasFailed() || name == nullptr) return;
  // A refused file (a downloaded update) never replaces the shipped one: that is loaded instead.
  const String shipped = ResourceManager::getResourcePath(name);
  // This comparison stops the recursion: when the shipped file itself fails, it stays the failed
  // node and is not reloaded again.
  if (shipped == String(path)) return;
  Debugger::warning(String::format("Refused %s; the shipped %s is used", path, name));
  load(shipped.c_str(), name);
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
  // Once the member is cleared, the destructor no longer frees the root; the caller now owns it.
  m_root = nullptr;
  return root;
}

}  // namespace ostrel
