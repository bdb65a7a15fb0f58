/*
 * Keeps a wrapping sum of written values and, given a root, a stack of JSON containers whose top
 * receives each new value, object or array. startObject and startArray attach a new container to
 * the top and push it; endObject and endArray pop it, checking its type and that the root stays at
 * the bottom. When m_stack is null, every call except the sum in writeValue returns at once.
 */
#include "common/ostrel/checksum_helper.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"

namespace ostrel {

ChecksumHelper::ChecksumHelper(LogicJSONObject* root) {
  if (root != nullptr) {
    m_stack = std::make_unique<LogicArrayList<LogicJSONNode*>>(8);
    m_stack->add(root);
  }
}

ChecksumHelper::~ChecksumHelper() { m_checksum = 0; }

String ChecksumHelper::freeKey(LogicJSONNode* object, const char* name) {
  auto* target = static_cast<LogicJSONObject*>(object);
  String key(name);
  if (!target->get(key)) return key;
  Debugger::warning(String::format("ChecksumHelper - duplicate name %s in the dump", name));
  // Tries "hp", then "hp#2", "hp#3" and so on, stopping at the first key the object lacks.
  for (int32_t n = 2;; ++n) {
    key = String::format("%s#%d", name, n);
    if (!target->get(key)) return key;
  }
}

// Requires a non-empty stack; pop reports an error when the root is removed.
LogicJSONNode* ChecksumHelper::top() const { return m_stack->get(m_stack->size() - 1); }

void ChecksumHelper::writeValue(const char* name, int32_t value) {
  // Summed before the dump test, so the checksum is the same with or without a root.
  m_checksum = WrapAdd(m_checksum, value);
  if (!m_stack) return;
  LogicJSONNode* container = top();
  if (container->getType() == LogicJSONNode::kTypeObject) {
    // Owned here until put has taken it. The sum already holds the value; a dump is only a
    // diagnosis, so a name written twice is recorded under a free name rather than fatal.
    auto number = std::make_unique<LogicJSONNumber>(value);
    static_cast<LogicJSONObject*>(container)->put(freeKey(container, name), number.get());
    number.release();
  } else if (container->getType() == LogicJSONNode::kTypeArray) {
    // Array entries have no keys, so the name is kept in the text: "hp 42".
    static_cast<LogicJSONArray*>(container)->add(
        new LogicJSONString(String::format("%s %d", name, value)));
  }
}

void ChecksumHelper::startObject(const char* name) {
  if (!m_stack) return;
  LogicJSONNode* container = top();
  auto object = std::make_unique<LogicJSONObject>();
  if (container->getType() == LogicJSONNode::kTypeObject) {
    static_cast<LogicJSONObject*>(container)->put(freeKey(container, name), object.get());
  } else if (container->getType() == LogicJSONNode::kTypeArray) {
    // An object inside an array carries its name under the key "name", since the array gives it no
    // key.
    object->put(String("name"), new LogicJSONString(String(name)));
    static_cast<LogicJSONArray*>(container)->add(object.get());
  } else {
    // With neither kind of container on top, the new object is freed and the stack stays
    // unchanged.
    return;
  }
  m_stack->add(object.release());
}

void ChecksumHelper::startArray(const char* name) {
  if (!m_stack) return;
  LogicJSONNode* container = top();
  if (container->getType() == LogicJSONNode::kTypeArray)
    Debugger::error("ChecksumHelper::startArray can't handle the truth (array inside array)");
  if (container->getType() != LogicJSONNode::kTypeObject) return;
  auto array = std::make_unique<LogicJSONArray>(20);
  static_cast<LogicJSONObject*>(container)->put(freeKey(container, name), array.get());
  m_stack->add(array.release());
}

void ChecksumHelper::pop(int32_t wantedType, const char* wrongTypeMessage,
                         const char* tooSmallMessage) {
  // Only removed from the stack; the node stays attached to its parent in the tree.
  LogicJSONNode* popped = m_stack->remove(m_stack->size() - 1);
  if (popped->getType() != wantedType) Debugger::error(wrongTypeMessage);
  // Size 0 means the root itself was popped.
  if (m_stack->size() == 0) Debugger::error(tooSmallMessage);
}

void ChecksumHelper::endObject() {
  if (!m_stack) return;
  pop(LogicJSONNode::kTypeObject, "ChecksumHelper::endObject() called but top is not an object",
      "ChecksumHelper::endObject() - size is too small");
}

void ChecksumHelper::endArray() {
  if (!m_stack) return;
  pop(LogicJSONNode::kTypeArray, "ChecksumHelper::endArray() called but top is not an array",
      "ChecksumHelper::endArray() - size is too small");
}

}  // namespace ostrel
