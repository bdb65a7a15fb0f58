/*
 * Reads the data set's CSV files from disk into parsed nodes and passes them to the resource
 * loader. readAll fills m_nodes in list order, so node i belongs to list entry i. loadAll depends
 * on that when it passes getNode(i) for the same index, so readAll must run first on the same
 * list.
 */
#include "logic/data/logic_data_files.h"

#include <fstream>
#include <iterator>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_string_util.h"
#include "logic/data/logic_resources.h"

namespace ostrel {

std::unique_ptr<CSVNode> LogicDataFiles::readCSVFile(const std::string& path,
                                                     const String& fileName) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    Debugger::warning(String::format("Unable to read %s", path.c_str()));
    return nullptr;
  }
  // The whole file is read as raw bytes, with no newline translation, because the stream is
  // binary.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The engine String takes an int32_t length, so a larger file is refused rather than cut short.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
    Debugger::warning(String::format("File too large: %s", path.c_str()));
    return nullptr;
  }
  String text(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Lines end in "\n"; a carriage return before it is dropped by the reader.
  std::unique_ptr<LogicArrayList<String>> lines(LogicStringUtil::split(text, String("\n")));
  return std::make_unique<CSVNode>(lines.get(), fileName);
}

bool LogicDataFiles::readAll(const std::string& directory,
                             const LogicArrayList<LogicDataTableResource*>& list) {
  // The nodes of an earlier read are dropped first, and on a failed file the ones read so far are
  // dropped too, so either every file is held or none is.
  m_nodes.clear();
  for (int32_t i = 0; i < list.size(); ++i) {
    String fileName = list.get(i)->getFileName();
    std::unique_ptr<CSVNode> node = readCSVFile(directory + "/" + fileName.c_str(), fileName);
    if (!node) {
      m_nodes.clear();
      return false;
    }
    m_nodes.push_back(std::move(node));
  }
  return true;
}

void LogicDataFiles::loadAll(const LogicArrayList<LogicDataTableResource*>& list) const {
  // getNode uses vector::at, so a list with more entries than the nodes read throws
  // std::out_of_range.
  for (int32_t i = 0; i < list.size(); ++i) LogicResources::load(&list, i, getNode(i));
}

}  // namespace ostrel
