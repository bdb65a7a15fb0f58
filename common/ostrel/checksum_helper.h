// ChecksumHelper: sums named integer values of the logic state into one checksum, and, when
// given a JSON object, also records every value under its name in a nested JSON tree that
// mirrors the state, so that two diverging states can be compared field by field.
//
// Logic classes walk their state with startObject / endObject, startArray / endArray and
// writeValue. Without a root every call except the sum does nothing, so the same walk serves
// both purposes. Misuse while dumping is a fatal Debugger error:
//   endObject on a non-object    "ChecksumHelper::endObject() called but top is not an object"
//   endObject popping the root   "ChecksumHelper::endObject() - size is too small"
//   startArray inside an array   "ChecksumHelper::startArray can't handle the truth (array inside
//   array)" endArray on a non-array      "ChecksumHelper::endArray() called but top is not an
//   array" endArray popping the root    "ChecksumHelper::endArray() - size is too small"
// A name written twice inside one object is recorded as "<name>#2", "#3"... with a warning (the
// sum is unchanged): the dump serves diagnosis and must not end the game.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class LogicJSONNode;
class LogicJSONObject;
class String;

class ChecksumHelper {
 public:
  // root may be null (sum only). The tree belongs to the caller.
  explicit ChecksumHelper(LogicJSONObject* root);
  ~ChecksumHelper();
  ChecksumHelper(const ChecksumHelper&) = delete;
  ChecksumHelper& operator=(const ChecksumHelper&) = delete;

  // Adds value to the checksum (wrapping). Dumping: an object on top gets the number under
  // name; an array on top gets the text "<name> <value>".
  void writeValue(const char* name, int32_t value);
  // Dumping: a new object is attached to the top (under name in an object; appended to an
  // array, with its "name" key holding name) and becomes the top.
  void startObject(const char* name);
  void endObject();
  // Dumping: a new array goes under name in the object on top and becomes the top.
  void startArray(const char* name);
  void endArray();

  int32_t getChecksum() const { return m_checksum; }

 private:
  LogicJSONNode* top() const;
  // name, or the first "name#N" (N from 2) that the object does not hold yet.
  static String freeKey(LogicJSONNode* object, const char* name);
  // Pops the top; fatal when it is not of the wanted type or the root would be left off.
  void pop(int32_t wantedType, const char* wrongTypeMessage, const char* tooSmallMessage);

  int32_t m_checksum = 0;
  // Bottom: the root; top: the container that receives the next entries. Null without root.
  std::unique_ptr<LogicArrayList<LogicJSONNode*>> m_stack;
};

}  // namespace ostrel
