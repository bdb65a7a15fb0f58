// The engine's JSON tree: LogicJSONNode and its six kinds. Numbers are int32 only.
//
// Ownership: a container owns its children. destruct() releases what a node owns (a
// container destroys its children, last first); the destructor calls destruct() itself, so
// deleting the root of a tree frees the whole tree, and "destruct, then delete" stays valid.
//
// The typed getters return the child when it has the wanted kind. A child of another kind
// logs a Debugger warning naming its actual type and returns null; an absent object key
// returns null silently; an array index outside [0, size) is the LogicArrayList's fatal error.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicJSONArray;
class LogicJSONBoolean;
class LogicJSONNumber;
class LogicJSONObject;
class LogicJSONString;

class LogicJSONNode {
 public:
  // The values of getType.
  static constexpr int32_t kTypeArray = 1;
  static constexpr int32_t kTypeObject = 2;
  static constexpr int32_t kTypeNumber = 3;
  static constexpr int32_t kTypeString = 4;
  static constexpr int32_t kTypeBoolean = 5;
  static constexpr int32_t kTypeNull = 6;

  LogicJSONNode() = default;
  LogicJSONNode(const LogicJSONNode&) = delete;
  LogicJSONNode& operator=(const LogicJSONNode&) = delete;
  virtual ~LogicJSONNode();

  // Releases what the node owns; the node stays valid (empty, 0, false). The base owns
  // nothing.
  virtual void destruct();
  virtual int32_t getType() const = 0;
  // Appends the node's compact JSON text (no white space anywhere).
  virtual void writeToString(StringBuilder& builder) const = 0;
};

class LogicJSONArray : public LogicJSONNode {
 public:
  LogicJSONArray();  // capacity 20
  explicit LogicJSONArray(int32_t capacity);
  ~LogicJSONArray() override;

  // Destroys every element, last first; size 0.
  void destruct() override;
  int32_t getType() const override { return kTypeArray; }
  void writeToString(StringBuilder& builder) const override;

  int32_t size() const { return m_elements.size(); }
  // The element at index; outside [0, size) is the fatal "LogicArrayList.get out of bounds".
  LogicJSONNode* get(int32_t index) const { return m_elements.get(index); }
  // Appends the node and takes ownership of it.
  void add(LogicJSONNode* node) { m_elements.add(node); }

  // The element at index when it has that kind; otherwise a warning
  // "LogicJSONArray::get<Kind> wrong type <type>, index <index>" and null.
  LogicJSONObject* getJSONObject(int32_t index) const;
  LogicJSONArray* getJSONArray(int32_t index) const;
  LogicJSONBoolean* getJSONBoolean(int32_t index) const;
  LogicJSONNumber* getJSONNumber(int32_t index) const;
  LogicJSONString* getJSONString(int32_t index) const;

 private:
  LogicArrayList<LogicJSONNode*> m_elements;
};

class LogicJSONObject : public LogicJSONNode {
 public:
  LogicJSONObject();
  ~LogicJSONObject() override;

  // Destroys every value, last first; no entries left.
  void destruct() override;
  int32_t getType() const override { return kTypeObject; }
  // Entries in insertion order.
  void writeToString(StringBuilder& builder) const override;

  // The value under key, or null.
  LogicJSONNode* get(const String& key) const;
  // Appends the entry and takes ownership of value. A key that is already present is the
  // fatal Debugger error "LogicJSONObject::put already contains key " (value not taken).
  void put(const String& key, LogicJSONNode* value);

  // The value under key when it has that kind; null when the key is absent (no log line);
  // otherwise a warning "LogicJSONObject::get<Kind> type is <type>, key <key>" and null.
  LogicJSONNumber* getJSONNumber(const String& key) const;
  LogicJSONBoolean* getJSONBoolean(const String& key) const;
  LogicJSONArray* getJSONArray(const String& key) const;
  LogicJSONObject* getJSONObject(const String& key) const;
  LogicJSONString* getJSONString(const String& key) const;

  // Entries by position, in insertion order; index in [0, size).
  int32_t size() const { return m_values.size(); }
  const String& getKeyAt(int32_t index) const;
  LogicJSONNode* getValueAt(int32_t index) const { return m_values.get(index); }

 private:
  friend class LogicJSONParser;

  int32_t indexOf(const String& key) const;
  // Appends without the duplicate check (the parser checks a whole object at once).
  void append(String&& key, LogicJSONNode* value);

  LogicArrayList<LogicJSONNode*> m_values;
  // Parallel to m_values.
  LogicArrayList<String> m_keys;
};

class LogicJSONNumber : public LogicJSONNode {
 public:
  explicit LogicJSONNumber(int32_t value = 0) : m_value(value) {}

  void destruct() override { m_value = 0; }
  int32_t getType() const override { return kTypeNumber; }
  void writeToString(StringBuilder& builder) const override;

  int32_t getIntValue() const { return m_value; }
  void setIntValue(int32_t value) { m_value = value; }

 private:
  int32_t m_value;
};

class LogicJSONString : public LogicJSONNode {
 public:
  // Takes ownership of a heap String (null stands for the empty text).
  explicit LogicJSONString(String* value);
  // Copies the text into a new heap String.
  explicit LogicJSONString(const String& value);
  ~LogicJSONString() override;

  // Deletes the String; getStringValue is null afterwards.
  void destruct() override;
  int32_t getType() const override { return kTypeString; }
  void writeToString(StringBuilder& builder) const override;

  String* getStringValue() const { return m_value; }

 private:
  String* m_value;
};

class LogicJSONBoolean : public LogicJSONNode {
 public:
  explicit LogicJSONBoolean(bool value = false) : m_value(value) {}

  void destruct() override { m_value = false; }
  int32_t getType() const override { return kTypeBoolean; }
  void writeToString(StringBuilder& builder) const override;

  bool isTrue() const { return m_value; }

 private:
  bool m_value;
};

class LogicJSONNull : public LogicJSONNode {
 public:
  int32_t getType() const override { return kTypeNull; }
  void writeToString(StringBuilder& builder) const override;
};

}  // namespace ostrel
