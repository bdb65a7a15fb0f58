// CSVNode: one parsed CSV file, a tree of named nodes with tables.
//
// A file is a list of lines; each line is split into cells at commas (a cell that starts with
// a double quote runs to the next `",` pair, so it may hold commas; doubled quotes inside it are
// kept as they are). The first non-empty cell of a line is the line's name.
//
// A plain file is a names row, a types row ("string", "int" or "boolean" in any letter case)
// and data lines, and becomes the root's table. In the data, a line whose first table column
// is not empty starts a new row; a line whose first table column is empty continues the row
// above (the next entry of each column's array for that row).
//
// A line with a single name (no second non-empty cell directly after it) names a child node,
// whose own lines are indented to the name's column + 1 or further; a line whose name stands
// further left belongs to an ancestor. So a file can hold several named sub-tables:
//
//   Villager
//   ,Name,Weight          <- the child "Villager" has a table with columns Name, Weight
//   ,string,int
//   ,walk,3
//   Goblin                <- back at column 0: the next child of the root
//   ...
//
// The header's columns are the contiguous non-empty cells from the name on; cells after the
// first empty header cell, and cells left of the name's column, are ignored in every line of
// the table. A trailing carriage return on a line is ignored.
//
// Files are untrusted (updates are downloaded): a types row with a missing, empty or unknown
// type ("Invalid column type <cell> in <file>") and a row the table cannot place refuse the
// whole file: one warning, the parse stops, the node is left empty and hasFailed() is true
// (the resource loader then keeps the shipped file). Warnings naming the file and line, the file
// kept: an integer cell outside 32 bits (read saturated), a names row whose empty cell hides
// the names after it. A boolean cell that is neither "true" nor "false" is a warning and reads
// as false. Blank lines before the types row are skipped. A second table for a node is a fatal
// Debugger error (code, not a file, does that).
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class CSVTable;

class CSVNode {
 public:
  static constexpr int32_t kStateNames = 0;
  static constexpr int32_t kStateTypes = 1;
  static constexpr int32_t kStateData = 2;
  static constexpr int32_t kStateFinished = -1;

  // An empty root node.
  CSVNode();
  // A root node for the file; when lines is not null the lines are parsed at once.
  CSVNode(const LogicArrayList<String>* lines, const String& fileName);
  CSVNode(const CSVNode&) = delete;
  CSVNode& operator=(const CSVNode&) = delete;
  // Runs destruct.
  ~CSVNode();

  // Deletes the table and, recursively, the children.
  void destruct();

  // Parses lines from firstLine on into this node at the given depth (the column left of
  // which a name belongs to an ancestor). Returns the index of the line handed back to an
  // ancestor, or INT32_MAX when the lines are used up.
  int32_t load(const LogicArrayList<String>& lines, int32_t firstLine, int32_t depth);

  CSVTable* getTable() const { return m_table; }
  // Takes ownership of table. A node that has a table already is the fatal Debugger error
  // "CSV node already has a table, file:<file>, node <name>" (the table stays the caller's).
  void setTable(CSVTable* table);
  String getName() const { return m_name; }
  const String& getFileName() const { return m_fileName; }
  int32_t getChildCount() const { return m_children.size(); }
  // The child at index (the list's fatal range error outside [0, count)).
  CSVNode* getChild(int32_t index) const { return m_children.get(index); }
  CSVNode* getParent() const { return m_parent; }
  CSVNode* getRoot() const { return m_root; }
  int32_t getState() const { return m_state; }
  // Whether the file was refused (see above); the reason, or the empty text.
  bool hasFailed() const { return !m_root->m_failure.isEmpty(); }
  const String& getFailure() const { return m_root->m_failure; }
  // Refuses the file: the first reason is kept and logged as a warning; parsing stops.
  void refuse(const String& reason);

 private:
  struct Cell {
    int32_t begin;
    int32_t length;
  };

  // A child of parent named `name`.
  CSVNode(CSVNode* parent, const String& name);

  // Parses one line into this node (see the file comment) and returns the cell of the line's
  // name (empty when the line has none); records the name's column on the root. firstColumn
  // and lastColumn are the table's columns, -1 before the table exists; remainingLines counts
  // this line and the ones after it.
  Cell parseLine(const String& line, int32_t firstColumn, int32_t lastColumn,
                 int32_t remainingLines, std::vector<Cell>& cells);
  // Handles the types row; false when the line is blank (and is skipped).
  bool parseTypes(const char* text, const std::vector<Cell>& cells, int32_t firstColumn,
                  int32_t lastColumn);
  void parseData(const char* text, const std::vector<Cell>& cells, int32_t firstColumn,
                 int32_t lastColumn);

  CSVTable* m_table;
  LogicArrayList<CSVNode*> m_children;
  CSVNode* m_root;
  String m_name;
  String m_fileName;
  CSVNode* m_parent;
  String m_pendingText;
  int32_t m_nameColumn;
  int32_t m_state;
  String m_failure;           // on the root: why the file was refused
  int32_t m_lineNumber = 0;   // on the root: the 1-based number of the line being parsed
};

}  // namespace ostrel
