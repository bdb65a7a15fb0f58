// CSVColumn: the values of one column of a CSV table, one per line of the table.
//
// A column has one type (string, int or boolean) and keeps only the list of that type. Empty
// cells are stored as an empty marker: the empty text, the int 0x7FFFFFFF, or the boolean
// value 2. Reading an empty int gives 0 and an empty boolean false (so an int cell holding
// 2147483647 reads as 0 and counts as empty).
//
// The getters check the line against the column's line count: a line outside it is the fatal
// Debugger error "LogicArrayList.get out of bounds <line>/<count>". Reading through a getter
// of another type than the column's gives that getter's empty value (the empty text, 0 or
// false) for every line.
#pragma once

#include <cstdint>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CSVColumn {
 public:
  static constexpr int32_t kTypeNotSet = -1;
  static constexpr int32_t kTypeString = 0;
  static constexpr int32_t kTypeInteger = 1;
  static constexpr int32_t kTypeBoolean = 2;

  static constexpr int32_t kEmptyInteger = 0x7FFFFFFF;
  static constexpr uint8_t kBooleanFalse = 0;
  static constexpr uint8_t kBooleanTrue = 1;
  static constexpr uint8_t kEmptyBoolean = 2;

  // A column of that type whose value list starts with room for `capacity` lines (a negative
  // capacity is taken as 0).
  CSVColumn(int32_t type, int32_t capacity);
  CSVColumn(const CSVColumn&) = delete;
  CSVColumn& operator=(const CSVColumn&) = delete;

  int32_t getType() const { return m_type; }
  // The number of values (lines) of the column's type.
  int32_t getSize() const;

  void addStringValue(const String& value) { m_stringValues.add(value); }
  void addIntegerValue(int32_t value) { m_integerValues.add(value); }
  void addBooleanValue(bool value) { m_booleanValues.add(value ? kBooleanTrue : kBooleanFalse); }
  // The empty marker of the column's type.
  void addEmptyValue();

  String getStringValue(int32_t line) const;
  // 0 for an empty cell.
  int32_t getIntegerValue(int32_t line) const;
  // True only for a stored true.
  bool getBooleanValue(int32_t line) const;
  // True when the value at that line is the empty marker.
  bool isEmptyValue(int32_t line) const;

  // Over the lines [firstLine, endLine): the index of the last non-empty value + 1 - firstLine,
  // or 0 when every value there is empty. Lines outside the column are not looked at.
  int32_t getArraySize(int32_t firstLine, int32_t endLine) const;

 private:
  // Checks the line against the column's line count (fatal outside it).
  void checkLine(int32_t line) const;

  int32_t m_type;
  LogicArrayList<String> m_stringValues;
  LogicArrayList<int32_t> m_integerValues;
  LogicArrayList<uint8_t> m_booleanValues;
};

}  // namespace ostrel
