/*
 * Keeps one CSV column's cells in the list that matches its type, with a per-type empty marker for
 * blank cells. Each method dispatches on m_type, so only that type's list is filled and read.
 * Reads through a getter of another type go through checkLine, so a bad line fails the same way as
 * a typed read and a good one returns the getter's empty value.
 */
#include "common/ostrel/csv_column.h"

#include "common/ostrel/debugger.h"

namespace ostrel {

CSVColumn::CSVColumn(int32_t type, int32_t capacity) : m_type(type) {
  if (capacity < 0) capacity = 0;
  switch (type) {
    case kTypeString:
      m_stringValues.ensureCapacity(capacity);
      break;
    case kTypeInteger:
      m_integerValues.ensureCapacity(capacity);
      break;
    case kTypeBoolean:
      m_booleanValues.ensureCapacity(capacity);
      break;
    // An untyped column reserves nothing, and getSize reports 0 for it.
    default:
      break;
  }
}

int32_t CSVColumn::getSize() const {
  switch (m_type) {
    case kTypeString:
      return m_stringValues.size();
    case kTypeInteger:
      return m_integerValues.size();
    case kTypeBoolean:
      return m_booleanValues.size();
    default:
      return 0;
  }
}

void CSVColumn::addEmptyValue() {
  switch (m_type) {
    case kTypeString:
      m_stringValues.add(String());
      break;
    case kTypeInteger:
      m_integerValues.add(kEmptyInteger);
      break;
    case kTypeBoolean:
      m_booleanValues.add(kEmptyBoolean);
      break;
    default:
      break;
  }
}

void CSVColumn::checkLine(int32_t line) const {
  // The list of the column's own type raises the out-of-bounds error with line and count.
  switch (m_type) {
    case kTypeString:
      // get is called only for its out-of-range failure; a line inside the list passes silently.
      if (line < 0 || line >= m_stringValues.size()) m_stringValues.get(line);
      break;
    case kTypeInteger:
      if (line < 0 || line >= m_integerValues.size()) m_integerValues.get(line);
      break;
    case kTypeBoolean:
      if (line < 0 || line >= m_booleanValues.size()) m_booleanValues.get(line);
      break;
    default:
      // A column without a type has no lines.
      m_stringValues.get(line);
      break;
  }
}

String CSVColumn::getStringValue(int32_t line) const {
  if (m_type == kTypeString) return m_stringValues.get(line);
  checkLine(line);
  return String();
}

int32_t CSVColumn::getIntegerValue(int32_t line) const {
  if (m_type == kTypeInteger) {
    int32_t value = m_integerValues.get(line);
    // A stored 2147483647 equals the marker, so it also comes back as 0.
    return value == kEmptyInteger ? 0 : value;
  }
  checkLine(line);
  return 0;
}

bool CSVColumn::getBooleanValue(int32_t line) const {
  // Both false (0) and the empty marker (2) differ from kBooleanTrue, so an empty cell reads as
  // false.
  if (m_type == kTypeBoolean) return m_booleanValues.get(line) == kBooleanTrue;
  checkLine(line);
  return false;
}

bool CSVColumn::isEmptyValue(int32_t line) const {
  switch (m_type) {
    case kTypeString:
      return m_stringValues.get(line).isEmpty();
    case kTypeInteger:
      return m_integerValues.get(line) == kEmptyInteger;
    case kTypeBoolean:
      return m_booleanValues.get(line) == kEmptyBoolean;
    default:
      // The range check runs first; any line that passes counts as empty, because no typed list
      // holds the column's values.
      checkLine(line);
      return true;
  }
}

int32_t CSVColumn::getArraySize(int32_t firstLine, int32_t endLine) const {
  if (firstLine < 0) firstLine = 0;
  int32_t size = getSize();
  // With endLine at or below firstLine the loop never runs and the result is 0.
  if (endLine > size) endLine = size;
  for (int32_t line = endLine - 1; line >= firstLine; --line) {
    if (!isEmptyValue(line)) return line + 1 - firstLine;
  }
  return 0;
}

}  // namespace ostrel
