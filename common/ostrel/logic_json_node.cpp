/*
 * Implements the JSON tree's ownership, its serialisation and its typed lookups. Arrays and
 * objects keep their children as raw pointers in LogicArrayLists and destroy them last first. A
 * container writes its text by calling writeToString on each child, and a null child is written as
 * null. An object keeps its keys and values in two parallel lists and searches them linearly in
 * insertion order. Every typed getter goes through checkedCast, which returns null for an absent
 * node and warns when the kind does not match.
 */
#include "common/ostrel/logic_json_node.h"

#include <utility>

#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_parser.h"

namespace ostrel {

namespace {

// The typed getters' check: the node when its type is the wanted one, else a warning built
// from the format (actual type, then the index or key) and null.
template <typename Kind, typename Where>
Kind* checkedCast(LogicJSONNode* node, int32_t wanted, const char* format, Where where) {
  // A null node, such as an absent key, returns null without a warning.
  if (!node) return nullptr;
  if (node->getType() == wanted) return static_cast<Kind*>(node);
  // The actual type is printed first, then the index or key: a string at index 3 asked for as an
  // object warns "wrong type 4, index 3".
  Debugger::warning(String::format(format, node->getType(), where));
  return nullptr;
}

// Destroys the nodes, last first, and empties the list.
void destroyNodes(LogicArrayList<LogicJSONNode*>& nodes) {
  // Removing from the end means no remove has to move any elements; null elements are simply
  // dropped.
  for (int32_t i = nodes.size() - 1; i >= 0; --i) {
    LogicJSONNode* node = nodes.remove(i);
    if (node) {
      // The destructors call destruct again, and on an already released node the calls shown do
      // nothing more: an empty list stays empty and deleting a null String does nothing.
      node->destruct();
      delete node;
    }
  }
}

void writeChild(const LogicJSONNode* node, StringBuilder& builder) {
  if (node)
    node->writeToString(builder);
  else
    builder.append("null");
}

}  // namespace

// --- LogicJSONNode ---------------------------------------------------------------------------

LogicJSONNode::~LogicJSONNode() = default;

void LogicJSONNode::destruct() {}

// --- LogicJSONArray --------------------------------------------------------------------------

LogicJSONArray::LogicJSONArray() : LogicJSONArray(20) {}

// The capacity only presizes the list; the array starts empty.
LogicJSONArray::LogicJSONArray(int32_t capacity) : m_elements(capacity) {}

// During destruction a virtual call would reach this class's version anyway; the qualification
// makes that explicit.
LogicJSONArray::~LogicJSONArray() { LogicJSONArray::destruct(); }

void LogicJSONArray::destruct() { destroyNodes(m_elements); }

void LogicJSONArray::writeToString(StringBuilder& builder) const {
  builder.append("[");
  // Elements are separated by commas with nothing else between them, so two numbers and a null
  // child give [1,2,null].
  for (int32_t i = 0; i < m_elements.size(); ++i) {
    if (i > 0) builder.append(",");
    writeChild(m_elements.get(i), builder);
  }
  builder.append("]");
}

// get(index) raises the fatal out-of-bounds error before any type check.
LogicJSONObject* LogicJSONArray::getJSONObject(int32_t index) const {
  return checkedCast<LogicJSONObject>(
      get(index), kTypeObject, "LogicJSONArray::getJSONObject wrong type %d, index %d", index);
}

LogicJSONArray* LogicJSONArray::getJSONArray(int32_t index) const {
  return checkedCast<LogicJSONArray>(get(index), kTypeArray,
                                     "LogicJSONArray::getJSONArray wrong type %d, index %d", index);
}

LogicJSONBoolean* LogicJSONArray::getJSONBoolean(int32_t index) const {
  return checkedCast<LogicJSONBoolean>(
      get(index), kTypeBoolean, "LogicJSONArray::getJSONBoolean wrong type %d, index %d", index);
}

LogicJSONNumber* LogicJSONArray::getJSONNumber(int32_t index) const {
  return checkedCast<LogicJSONNumber>(
      get(index), kTypeNumber, "LogicJSONArray::getJSONNumber wrong type %d, index %d", index);
}

LogicJSONString* LogicJSONArray::getJSONString(int32_t index) const {
  return checkedCast<LogicJSONString>(
      get(index), kTypeString, "LogicJSONArray::getJSONString wrong type %d, index %d", index);
}

// --- LogicJSONObject -------------------------------------------------------------------------

LogicJSONObject::LogicJSONObject() = default;

LogicJSONObject::~LogicJSONObject() { LogicJSONObject::destruct(); }

void LogicJSONObject::destruct() {
  destroyNodes(m_values);
  // The keys are cleared as well, so both lists are back at size 0 together.
  m_keys.clear();
}

void LogicJSONObject::writeToString(StringBuilder& builder) const {
  builder.append("{");
  for (int32_t i = 0; i < m_values.size(); ++i) {
    if (i > 0) builder.append(",");
    // Keys are written by the parser's string writer, the same one that string values use.
    LogicJSONParser::writeString(m_keys.get(i), builder);
    builder.append(":");
    writeChild(m_values.get(i), builder);
  }
  builder.append("}");
}

// Linear scan using String equality; the first match wins, and after put's check it is the only
// match.
int32_t LogicJSONObject::indexOf(const String& key) const {
  for (int32_t i = 0; i < m_keys.size(); ++i) {
    if (m_keys.get(i).equals(key)) return i;
  }
  return -1;
}

LogicJSONNode* LogicJSONObject::get(const String& key) const {
  int32_t index = indexOf(key);
  return index < 0 ? nullptr : m_values.get(index);
}

void LogicJSONObject::put(const String& key, LogicJSONNode* value) {
  // The check is itself a scan, so building an object of n keys with put costs on the order of n
  // squared comparisons.
  if (indexOf(key) >= 0) Debugger::error("LogicJSONObject::put already contains key ");
  // The key is copied here because append takes it by rvalue.
  append(String(key), value);
}

void LogicJSONObject::append(String&& key, LogicJSONNode* value) {
  // Keys and values are always added together, so index i of one list matches index i of the
  // other.
  m_keys.add(std::move(key));
  m_values.add(value);
}

const String& LogicJSONObject::getKeyAt(int32_t index) const { return m_keys.get(index); }

LogicJSONNumber* LogicJSONObject::getJSONNumber(const String& key) const {
  return checkedCast<LogicJSONNumber>(
      get(key), kTypeNumber, "LogicJSONObject::getJSONNumber type is %d, key %s", key.c_str());
}

LogicJSONBoolean* LogicJSONObject::getJSONBoolean(const String& key) const {
  return checkedCast<LogicJSONBoolean>(
      get(key), kTypeBoolean, "LogicJSONObject::getJSONBoolean type is %d, key %s", key.c_str());
}

LogicJSONArray* LogicJSONObject::getJSONArray(const String& key) const {
  return checkedCast<LogicJSONArray>(
      get(key), kTypeArray, "LogicJSONObject::getJSONArray type is %d, key %s", key.c_str());
}

LogicJSONObject* LogicJSONObject::getJSONObject(const String& key) const {
  return checkedCast<LogicJSONObject>(
      get(key), kTypeObject, "LogicJSONObject::getJSONObject type is %d, key %s", key.c_str());
}

LogicJSONString* LogicJSONObject::getJSONString(const String& key) const {
  return checkedCast<LogicJSONString>(
      get(key), kTypeString, "LogicJSONObject::getJSONString type is %d, key %s", key.c_str());
}

// --- Leaves ----------------------------------------------------------------------------------

void LogicJSONNumber::writeToString(StringBuilder& builder) const { builder.append(m_value); }

// A null pointer is replaced by a new empty String, so a newly made node always has text.
LogicJSONString::LogicJSONString(String* value) : m_value(value ? value : new String()) {}

LogicJSONString::LogicJSONString(const String& value) : m_value(new String(value)) {}

LogicJSONString::~LogicJSONString() { LogicJSONString::destruct(); }

void LogicJSONString::destruct() {
  delete m_value;
  m_value = nullptr;
}

void LogicJSONString::writeToString(StringBuilder& builder) const {
  // After destruct the value is null, and the node writes the empty text.
  LogicJSONParser::writeString(m_value ? *m_value : String(), builder);
}

void LogicJSONBoolean::writeToString(StringBuilder& builder) const {
  builder.append(m_value ? "true" : "false");
}

void LogicJSONNull::writeToString(StringBuilder& builder) const { builder.append("null"); }

}  // namespace ostrel
