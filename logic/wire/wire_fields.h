// The field walk: a wire record (a command, a message body, a stream entry, a stored record)
// states its fields once, in wire order, as a member template
//
//   template <class F> void fields(F& f) { f(m_isFree); f(m_amount); f(m_text); }
//
// and three walkers go over that list: a FieldWriter writes each field into an encoder (so the
// values also enter its checksum), a FieldReader reads them back from a stream, and a
// FieldReleaser gives each its empty value, releasing what the record owns. A record's encode,
// decode and destruct are then the walk (see writeFields, readFields, releaseFields, and the
// WireRecord base below; commands use WireCommand, messages WireMessage).
//
// Field kinds and their wire forms (the ByteStream operations):
//   bool                         a packed boolean
//   int32_t                      an int; int32_t[N]: N ints
//   int64_t                      two ints, the high half first (the same bytes as a long)
//   std::unique_ptr<LogicLong>   a long; a missing one is written as 0, 0 (named in a warning
//                                when the writer has a record name); read as a new LogicLong
//   OwnedString                  a string that may be null (-1), read as a new String or null
//   String                       an embedded string, never null: a missing one reads as empty
//   std::string                  the same, for the server's own records
//   text field, TextBound        f(m_name, kNameText): the same text; read, it is cut to the
//                                bound's characters and 4 bytes a character (never inside a
//                                character: common/ostrel/utf8_text.h); written whole
//   const Row*, table            f(m_pRow, LogicDataType::kX): the row's global id (0 for none);
//                                an id of no row of that table reads as null
//   OwnedRecord<T>               a nested record in its own form, nothing in front of it; a
//                                missing one is written as an empty one; nothing is made once
//                                the stream has failed
//   OwnedRecordList<T>[, bound]  a counted list of records: the count (-1 for none), then each
//                                record; decoded within its bound (T::kMinWireBytes by default)
//   std::vector<T> or std::deque<T>, bound  a counted list of value records (T has fields())
//   OwnedCommand                 a held command: a boolean, then, when true, the command's type
//                                id and its own form, decoded one nesting level deeper
//   owned field, kOptional       f(m_pAvatar, kOptional): a boolean, then, when true, the field
//                                (an OwnedRecord or a long); read as null after false
//   kOptional, key, block        f(kOptional, m_allianceId, [&](auto& g) { g(m_allianceId); ... }):
//                                a boolean (whether the key is present), then, when true, the
//                                block's fields; the block is emptied before it is read
//   kOptionalKeepingRest, key, block  the same form; read as absent, only the key is emptied
//                                and the block's other fields keep their values
//   const Row*, RequiredRow      f(m_pNpcData, RequiredRow{table, warning}): a row by global id;
//                                an id of no row of the table fails the decode with the
//                                warning, and the field keeps its value
//   typeOf(entry, EntryTypes), formOf(entry)  a record of a typed family held by a unique_ptr:
//                                its type number (0 for none; read: an unknown type fails the
//                                decode), and, as a field of its own, the record's form; other
//                                fields may stand between the two
//   OwnedRecordList<T>, EntryTypes  the count of the records present (-1 for no list), then
//                                each one's type and form
//   OwnedTextList                a counted list of texts; a count above kMaxTextListCount reads
//                                as no list, its texts unread
//   LogicArrayList<const Row*>, RowList  a counted list of rows by global id; a row that is not
//                                of the table fails the decode (with the list's warning)
//   slot list held in a std::optional or row list held by a unique_ptr, HeldList
//                                f(m_pUnitCount, HeldList{...}): the
//                                avatars' lists (see HeldList): the count (0 for no list), then
//                                each slot (row and count) or row; the bound carries the table
//                                each row must be of and the warnings a failed read logs
//   const Row*, kAnyTable        a row by global id in whichever table it names
//   MessageBytes                 a byte array with its length (-1 for none)
//   MessageBytes, kIfBytesRemain the same at a body's end, which may leave it out: read only
//                                while bytes remain; a length below 1, or a body without
//                                it, reads no array
//
// A walker's kReads tells a list whether it is being read (FieldReader) or written or
// released, for a form that depends on more than the fields (a field that older bodies lack).
//
// Reads never go past the stream: a short or malformed field sets the stream's read error, and
// every later read answers 0, false or null (see ByteStream), so a walk needs no checks of its
// own between fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/checksum_encoder.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_base.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_slot.h"
#include "logic/wire/byte_stream_helper.h"
#include "logic/wire/owned_record.h"

namespace ostrel {

class LogicCommand;
class LogicData;

// --- Owned field types -----------------------------------------------------------------------

// An owned text that may be null.
using OwnedString = std::unique_ptr<String>;


// Releases a list of owned records: each element (null ones skipped), then the list.
template <class T>
struct RecordListRelease {
  void operator()(LogicArrayList<T*>* list) const {
    for (int32_t i = 0; i < list->size(); ++i) {
      if (T* record = list->get(i)) RecordRelease<T>()(record);
    }
    delete list;
  }
};
template <class T>
using OwnedRecordList = std::unique_ptr<LogicArrayList<T*>, RecordListRelease<T>>;

// A command held by another record; released the way every holder releases a command. The
// wire knows commands only by this declaration: the release and the held command's form below
// are defined with the commands (logic/command/logic_command_manager.cpp), which sit above it.
struct CommandRelease {
  void operator()(LogicCommand* command) const;
};
using OwnedCommand = std::unique_ptr<LogicCommand, CommandRelease>;

// Releases a list of owned texts: each text, then the list.
struct TextListRelease {
  void operator()(LogicArrayList<String*>* list) const;
};
using OwnedTextList = std::unique_ptr<LogicArrayList<String*>, TextListRelease>;

// The most texts a text list may hold; a larger count reads as no list.
inline constexpr int32_t kMaxTextListCount = 10000;

// Stores a new value in an owned field; giving the field the object it holds already keeps it.
template <class Field, class T>
void adopt(Field& field, T* value) {
  if (field.get() != value) field.reset(value);
}

// An owned byte array with its length: writeBytes of both; null writes the length -1.
class MessageBytes {
 public:
  const uint8_t* getData() const { return m_data.get(); }
  int32_t getLength() const { return m_length; }
  // A copy of length bytes; a null data or a negative length keeps no array (the length is
  // still stored).
  void set(const uint8_t* data, int32_t length);
  void clear() {
    m_data.reset();
    m_length = 0;
  }
  void encode(ChecksumEncoder& encoder) const;
  // The length (readInt, the same four bytes as readBytesLength), then readBytes of it: -1
  // gives no array; a malformed length fails the decode.
  void decode(ByteStream& stream);
  // Adopts an array-new array read with readBytes.
  void adopt(uint8_t* data, int32_t length) {
    m_data.reset(data);
    m_length = length;
  }

 private:
  std::unique_ptr<uint8_t[]> m_data;
  int32_t m_length = 0;
};

// --- Counted lists ---------------------------------------------------------------------------

// What a list count below -1 means to a list's reader.
enum class NegativeCount {
  kNoList,     // the same as -1: no list (the caller may read it as empty), nothing read
  kMalformed,  // the body cannot be honoured: the decode fails
};

// Reads a list count from the wire and checks it before anything is allocated: -1 (a null
// list) answers -1; a count below -1 answers -1 as well, failing the decode (one warning) when
// `negative` says kMalformed; a count whose elements, at least minElementBytes bytes each,
// cannot fit in the bytes that remain fails the decode (one warning) and answers -1. Callers
// allocate only for a count >= 0 and stop reading once the stream has failed. tooLong, when
// given, is the warning for a count the bytes cannot hold (else "Malformed list count ...").
int32_t readListCount(ByteStream& stream, int32_t minElementBytes, NegativeCount negative,
                      const char* tooLong = nullptr);

// A counted list's decode bound: the fewest bytes one element takes on the wire, and what a
// count below -1 means.
struct ListBound {
  int32_t minElementBytes;
  NegativeCount negative = NegativeCount::kNoList;
};

// A text copied into an embedded String, never null: a missing text (-1) reads as empty.
void readEmbeddedString(ByteStream& stream, String& target);

// The bound of a text field that people type (a name, a chat line, a description), as every
// reader of a message cuts it: characters, and 4 bytes a character. Every text read is
// well-formed UTF-8 already (ByteStream::readString); the bound keeps what a peer sends from
// growing what is kept, shown and sent on. The bounds are above what the game lets anyone type
// (a name has 15 characters, a chat line 128 at most), so an honest text is never cut.
struct TextBound {
  int32_t maxChars;
};
inline constexpr TextBound kNameText{32};    // an avatar's or an alliance's name
inline constexpr TextBound kLineText{128};   // a chat line, a description, a request's text
inline constexpr TextBound kTokenText{256};  // an id or a token of a client (social, store)
// Cuts the text to the bound (see TextBound); null stays null.
void boundText(OwnedString& text, TextBound bound);
void boundText(String& text, TextBound bound);
void boundText(std::string& text, TextBound bound);

// A long that the wire needs: the long encoding has no form for a missing one, so a missing
// id goes out as 0, 0, with the warning "<what> without an id: written as 0, 0" when what is
// given.
void writeRequiredId(ChecksumEncoder& encoder, const LogicLong* id, const char* what);

// The held command's form: a boolean, then, when a command is held, its type id and body.
void writeHeldCommand(ChecksumEncoder& encoder, const LogicCommand* command);
// The command after the boolean (null when false or when the stream fails), decoded at the
// nesting level given (the holder's plus one).
LogicCommand* readHeldCommand(ByteStream& stream, int32_t nesting);

// A text list: the count (-1 for none), then each text. Read: -1, or a count above
// kMaxTextListCount, is no list (the texts are not read); any other count passes readListCount.
void writeTextList(ChecksumEncoder& encoder, const LogicArrayList<String*>* list);
OwnedTextList readTextList(ByteStream& stream);

// The warning "Unknown <what> type <type>".
void warnUnknownEntryType(const char* what, int32_t type);

// How the records of a typed family (the stream entries) are made from the type number in
// front of each: `create` answers a new empty record of the type, or null for a type the
// family lacks; `what` names the family in the warning "Unknown <what> type <n>".
template <class Entry>
struct EntryTypes {
  Entry* (*create)(int32_t type);
  const char* what;
};

// The type number and the form of a typed record held by `entry`, as two fields (made by
// typeOf and formOf).
template <class Ptr, class Entry>
struct EntryTypeField {
  Ptr& entry;
  EntryTypes<Entry> types;
};
template <class Ptr>
struct EntryFormField {
  Ptr& entry;
};
template <class Entry, class Release>
EntryTypeField<std::unique_ptr<Entry, Release>, Entry> typeOf(
    std::unique_ptr<Entry, Release>& entry, EntryTypes<Entry> types) {
  return {entry, types};
}
template <class Ptr>
EntryFormField<Ptr> formOf(Ptr& entry) {
  return {entry};
}

// A list of value records (a std::vector or std::deque of a type with fields()).
template <class List>
concept ValueRecordList = std::is_same_v<List, std::vector<typename List::value_type>> ||
    std::is_same_v<List, std::deque<typename List::value_type>>;

// A counted list of rows of one table. A row id that names no row of the table fails the
// decode, with the warning missingRow when one is given.
struct RowList {
  int32_t table;
  const char* missingRow = nullptr;
};

// The table of a row field that takes a row of any table (its id names the table).
inline constexpr int32_t kAnyTable = -1;

// A list that an avatar owns and may not hold: a slot list (LogicDataSlots in a std::optional;
// a LogicDataSlot is a row by global id in any table, then a count) or a row list (the completed
// missions, by std::unique_ptr), with what a read checks of each element's row and the warnings
// it logs.
// Written: the count (0 for no list), then each element.
// Read: the list is emptied (its slots dropped; a list is made when there is none); a negative
// count reads nothing; a count that the bytes left cannot hold fails the decode with the
// warning tooLong. An element whose row is missing, or of another table than `table`, fails the
// decode with the warning missingRow, or is skipped without a word when missingRow is null;
// with kAnyTable a slot is kept whatever its row (none included).
struct HeldList {
  int32_t table;
  const char* missingRow;
  const char* tooLong;
};

// A slot list's form (see HeldList).
void writeSlotList(ChecksumEncoder& encoder, const std::optional<LogicDataSlots>& list);
void readSlotList(ByteStream& stream, std::optional<LogicDataSlots>& list, HeldList bound);
// A held list's count, as HeldList reads it: 0 for a negative count or a failed stream.
int32_t readHeldListCount(ByteStream& stream, int32_t elementBytes, HeldList bound);
// An element whose row is missing or of another table: answers whether the decode goes on
// (the element skipped) or has failed (missingRow logged, the stream's read error set).
bool skipsMissingRow(ByteStream& stream, HeldList bound);

// The row of that global id in that table (kAnyTable: in the table the id names), or null.
const LogicData* readRowReference(ByteStream& stream, int32_t table);

// --- The walkers -----------------------------------------------------------------------------

// The tag of a field that the wire leads with a boolean telling whether it follows.
struct OptionalField {
  // Whether a read empties the whole block before it reads the boolean (else the key alone).
  bool emptiesBlock = true;
};
inline constexpr OptionalField kOptional{};
inline constexpr OptionalField kOptionalKeepingRest{false};

// The bound of a row field that must name a row of the table (see the list of field kinds).
struct RequiredRow {
  int32_t table;
  const char* missingRow;
};

// The tag of a byte array at a body's end that the body may leave out.
struct TrailingBytes {};
inline constexpr TrailingBytes kIfBytesRemain{};

// Writes each field into the encoder. A record name makes a missing long a warning
// ("<name> without an id: written as 0, 0"); without one it goes out as 0, 0 silently.
class FieldWriter {
 public:
  static constexpr bool kReads = false;

  explicit FieldWriter(ChecksumEncoder& encoder, const char* recordName = nullptr)
      : m_encoder(encoder), m_recordName(recordName) {}

  void operator()(const bool& value) { m_encoder.writeBoolean(value); }
  void operator()(const int32_t& value) { m_encoder.writeInt(value); }
  template <std::size_t N>
  void operator()(const int32_t (&values)[N]) {
    for (int32_t value : values) m_encoder.writeInt(value);
  }
  void operator()(const int64_t& value) {
    m_encoder.writeInt(static_cast<int32_t>(static_cast<uint64_t>(value) >> 32));
    m_encoder.writeInt(static_cast<int32_t>(static_cast<uint32_t>(value)));
  }
  void operator()(const std::unique_ptr<LogicLong>& value);
  void operator()(const OwnedString& value) { m_encoder.writeString(value.get()); }
  void operator()(const String& value) { m_encoder.writeString(&value); }
  void operator()(const std::string& value);
  template <class Text>
  void operator()(const Text& value, TextBound) {
    (*this)(value);
  }
  template <class Row>
  void operator()(const Row* const& row, int32_t /*table*/) {
    ByteStreamHelper::writeDataReference(m_encoder, row);
  }
  template <class Row>
  void operator()(const Row* const& row, RequiredRow) {
    ByteStreamHelper::writeDataReference(m_encoder, row);
  }
  template <class T>
  void operator()(const OwnedRecord<T>& record) {
    writeRecord(record.get());
  }
  template <class T>
  void operator()(const OwnedRecordList<T>& list, ListBound = ListBound{0}) {
    if (!list) {
      m_encoder.writeInt(-1);
      return;
    }
    // A null element (one a holder took out) is written as an empty record, so the count stays
    // true.
    m_encoder.writeInt(list->size());
    for (int32_t i = 0; i < list->size(); ++i) writeRecord(list->get(i));
  }
  template <ValueRecordList List>
  void operator()(const List& list, ListBound) {
    m_encoder.writeInt(static_cast<int32_t>(list.size()));
    for (const auto& element : list) const_cast<typename List::value_type&>(element).fields(*this);
  }
  template <class T, class Release>
  void operator()(const std::unique_ptr<T, Release>& owned, OptionalField) {
    m_encoder.writeBoolean(owned != nullptr);
    if (owned) (*this)(owned);
  }
  template <class Key, class Block>
  void operator()(OptionalField, const Key& key, Block&& block) {
    m_encoder.writeBoolean(key != nullptr);
    if (key != nullptr) block(*this);
  }
  template <class Ptr, class T>
  void operator()(EntryTypeField<Ptr, T> field) {
    // No receiver accepts the type 0.
    m_encoder.writeInt(field.entry ? field.entry->getStreamEntryType() : 0);
  }
  template <class Ptr>
  void operator()(EntryFormField<Ptr> field) {
    if (field.entry) field.entry->encode(m_encoder);
  }
  template <class T>
  void operator()(const OwnedRecordList<T>& list, EntryTypes<T>) {
    if (!list) {
      m_encoder.writeInt(-1);
      return;
    }
    // A null element (one a holder took out) is left out of the count and the list.
    int32_t present = 0;
    for (int32_t i = 0; i < list->size(); ++i) present += list->get(i) != nullptr ? 1 : 0;
    m_encoder.writeInt(present);
    for (int32_t i = 0; i < list->size(); ++i) {
      if (const T* entry = list->get(i)) {
        m_encoder.writeInt(entry->getStreamEntryType());
        entry->encode(m_encoder);
      }
    }
  }
  void operator()(const OwnedTextList& list) { writeTextList(m_encoder, list.get()); }
  template <class Row>
  void operator()(const LogicArrayList<const Row*>& rows, RowList) {
    m_encoder.writeInt(rows.size());
    for (int32_t i = 0; i < rows.size(); ++i)
      ByteStreamHelper::writeDataReference(m_encoder, rows.get(i));
  }
  void operator()(const std::optional<LogicDataSlots>& list, HeldList) {
    writeSlotList(m_encoder, list);
  }
  template <class Row>
  void operator()(const std::unique_ptr<LogicArrayList<const Row*>>& rows, HeldList) {
    const int32_t count = rows ? rows->size() : 0;
    m_encoder.writeInt(count);
    for (int32_t i = 0; i < count; ++i) ByteStreamHelper::writeDataReference(m_encoder, rows->get(i));
  }
  void operator()(const OwnedCommand& command) { writeHeldCommand(m_encoder, command.get()); }
  void operator()(const MessageBytes& bytes) { bytes.encode(m_encoder); }
  void operator()(const MessageBytes& bytes, TrailingBytes) { bytes.encode(m_encoder); }
  // Any other type is no field kind.
  template <class T>
  void operator()(const T&) = delete;

 private:
  // A record in its own form; a missing one as an empty one, so the body keeps its shape.
  template <class T>
  void writeRecord(T* record) {
    if (record != nullptr) {
      record->encode(m_encoder);
      return;
    }
    T empty;
    empty.encode(m_encoder);
    empty.destruct();
  }

  ChecksumEncoder& m_encoder;
  const char* m_recordName;
};

// Gives each field its empty value (0, false, null, the empty text), releasing what it owns.
class FieldReleaser {
 public:
  static constexpr bool kReads = false;

  void operator()(bool& value) { value = false; }
  void operator()(int32_t& value) { value = 0; }
  template <std::size_t N>
  void operator()(int32_t (&values)[N]) {
    for (int32_t& value : values) value = 0;
  }
  void operator()(int64_t& value) { value = 0; }
  template <class T, class Release>
  void operator()(std::unique_ptr<T, Release>& owned) {
    owned.reset();
  }
  template <class T, class Release, class Detail>
  void operator()(std::unique_ptr<T, Release>& owned, Detail) {
    owned.reset();
  }
  template <class Key, class Block>
  void operator()(OptionalField, Key&, Block&& block) {
    block(*this);
  }
  template <class Row>
  void operator()(const Row*& row, RequiredRow) {
    row = nullptr;
  }
  template <class Row>
  void operator()(LogicArrayList<const Row*>& rows, RowList) {
    rows.release();
  }
  void operator()(String& value) { value = String(); }
  void operator()(std::string& value) { value.clear(); }
  void operator()(String& value, TextBound) { value = String(); }
  void operator()(std::string& value, TextBound) { value.clear(); }
  template <class Row>
  void operator()(const Row*& row, int32_t) {
    row = nullptr;
  }
  template <ValueRecordList List>
  void operator()(List& list, ListBound) {
    list.clear();
  }
  template <class Ptr, class T>
  void operator()(EntryTypeField<Ptr, T> field) {
    field.entry.reset();
  }
  template <class Ptr>
  void operator()(EntryFormField<Ptr>) {}
  void operator()(MessageBytes& bytes) { bytes.clear(); }
  void operator()(MessageBytes& bytes, TrailingBytes) { bytes.clear(); }
  template <class T>
  void operator()(T&) = delete;
};

// Reads each field from the stream, replacing (and releasing) what the field held. Nesting is
// the record's own command nesting level, for the commands it holds.
class FieldReader {
 public:
  static constexpr bool kReads = true;

  explicit FieldReader(ByteStream& stream, int32_t nesting = 0)
      : m_stream(stream), m_nesting(nesting) {}

  void operator()(bool& value) { value = m_stream.readBoolean(); }
  void operator()(int32_t& value) { value = m_stream.readInt(); }
  template <std::size_t N>
  void operator()(int32_t (&values)[N]) {
    for (int32_t& value : values) value = m_stream.readInt();
  }
  void operator()(int64_t& value) {
    const uint64_t high = static_cast<uint32_t>(m_stream.readInt());
    const uint64_t low = static_cast<uint32_t>(m_stream.readInt());
    value = static_cast<int64_t>((high << 32) | low);
  }
  void operator()(std::unique_ptr<LogicLong>& value) { value.reset(m_stream.readLong()); }
  void operator()(OwnedString& value) { value.reset(m_stream.readString()); }
  void operator()(String& value) { readEmbeddedString(m_stream, value); }
  void operator()(std::string& value);
  // A text field read within its bound: only the bytes the bound can keep are looked at, so a
  // text sent far longer than its bound costs what one at the bound does.
  void operator()(OwnedString& value, TextBound bound) {
    value.reset(m_stream.readBoundedString(bound.maxChars));
  }
  void operator()(String& value, TextBound bound);
  void operator()(std::string& value, TextBound bound);
  template <class Row>
  void operator()(const Row*& row, int32_t table) {
    row = static_cast<const Row*>(readRowReference(m_stream, table));
  }
  template <class Row>
  void operator()(const Row*& row, RequiredRow bound) {
    const LogicData* read = readRowReference(m_stream, bound.table);
    if (m_stream.hasReadError()) return;
    if (read == nullptr) {
      failRequiredRow(bound);
      return;
    }
    row = static_cast<const Row*>(read);
  }
  template <class T>
  void operator()(OwnedRecord<T>& record) {
    record.reset();
    if (m_stream.hasReadError()) return;
    record.reset(new T());
    record->decode(m_stream);
  }
  template <class T>
  void operator()(OwnedRecordList<T>& list, ListBound bound = ListBound{T::kMinWireBytes}) {
    list.reset();
    const int32_t count = readListCount(m_stream, bound.minElementBytes, bound.negative);
    if (count < 0) return;
    list.reset(new LogicArrayList<T*>(count));
    for (int32_t i = 0; i < count && !m_stream.hasReadError(); ++i) {
      T* record = new T();
      list->add(record);
      record->decode(m_stream);
    }
  }
  template <ValueRecordList List>
  void operator()(List& list, ListBound bound) {
    list.clear();
    const int32_t count = readListCount(m_stream, bound.minElementBytes, bound.negative);
    for (int32_t i = 0; i < count && !m_stream.hasReadError(); ++i) {
      list.emplace_back().fields(*this);
    }
  }
  template <class T, class Release>
  void operator()(std::unique_ptr<T, Release>& owned, OptionalField) {
    owned.reset();
    if (m_stream.readBoolean()) (*this)(owned);
  }
  template <class Key, class Block>
  void operator()(OptionalField optional, Key& key, Block&& block) {
    FieldReleaser releaser;
    if (optional.emptiesBlock)
      block(releaser);
    else
      releaser(key);
    if (m_stream.readBoolean()) block(*this);
  }
  template <class Ptr, class T>
  void operator()(EntryTypeField<Ptr, T> field) {
    field.entry.reset(readTypedEntry(field.types));
  }
  template <class Ptr>
  void operator()(EntryFormField<Ptr> field) {
    if (field.entry) field.entry->decode(m_stream);
  }
  template <class T>
  void operator()(OwnedRecordList<T>& list, EntryTypes<T> types) {
    list.reset();
    // Every entry takes its type number besides its own form.
    const int32_t count = readListCount(m_stream, 4 + T::kMinWireBytes, NegativeCount::kNoList);
    if (count < 0) return;
    list.reset(new LogicArrayList<T*>(count));
    for (int32_t i = 0; i < count && !m_stream.hasReadError(); ++i) {
      T* entry = readTypedEntry(types);
      if (entry == nullptr) break;
      list->add(entry);
      entry->decode(m_stream);
    }
  }
  void operator()(OwnedTextList& list) { list = readTextList(m_stream); }
  template <class Row>
  void operator()(LogicArrayList<const Row*>& rows, RowList bound) {
    rows.clear();
    const int32_t count = readListCount(m_stream, 4, NegativeCount::kNoList);
    if (count > 0) rows.ensureCapacity(count);
    for (int32_t i = 0; i < count && !m_stream.hasReadError(); ++i) {
      const LogicData* row = readRowReference(m_stream, bound.table);
      if (m_stream.hasReadError()) break;
      if (row == nullptr) {
        failRowList(bound);
        break;
      }
      rows.add(static_cast<const Row*>(row));
    }
  }
  void operator()(std::optional<LogicDataSlots>& list, HeldList bound) {
    readSlotList(m_stream, list, bound);
  }
  template <class Row>
  void operator()(std::unique_ptr<LogicArrayList<const Row*>>& rows, HeldList bound) {
    if (rows == nullptr) rows = std::make_unique<LogicArrayList<const Row*>>();
    rows->clear();
    const int32_t count = readHeldListCount(m_stream, 4, bound);
    for (int32_t i = 0; i < count; ++i) {
      const LogicData* row = readRowReference(m_stream, bound.table);
      if (m_stream.hasReadError()) return;
      if (row == nullptr) {
        if (skipsMissingRow(m_stream, bound)) continue;
        return;
      }
      rows->add(static_cast<const Row*>(row));
    }
  }
  void operator()(OwnedCommand& command) {
    command.reset();
    command.reset(readHeldCommand(m_stream, m_nesting));
  }
  void operator()(MessageBytes& bytes) { bytes.decode(m_stream); }
  void operator()(MessageBytes& bytes, TrailingBytes) {
    // A body that leaves the array out holds none, whatever an earlier decode read.
    bytes.clear();
    if (m_stream.hasReadError() || m_stream.getRemaining() <= 0) return;
    const int32_t length = m_stream.readBytesLength();
    bytes.adopt(length >= 1 ? m_stream.readBytes(length) : nullptr, length);
  }
  template <class T>
  void operator()(T&) = delete;

 private:
  // The new empty entry of the type read, or null (the stream failed: short, or a type the
  // family lacks, with its warning).
  template <class T>
  T* readTypedEntry(EntryTypes<T> types) {
    const int32_t type = m_stream.readInt();
    if (m_stream.hasReadError()) return nullptr;
    T* entry = types.create(type);
    if (entry == nullptr) {
      warnUnknownEntryType(types.what, type);
      m_stream.setReadError();
    }
    return entry;
  }
  // A row list's row that is not of its table: the list's warning, and the decode fails.
  void failRowList(RowList bound);
  // A required row that names no row of its table: its warning, and the decode fails.
  void failRequiredRow(RequiredRow bound);

  ByteStream& m_stream;
  int32_t m_nesting;
};


// --- The walks -------------------------------------------------------------------------------

// The record's fields into the encoder (the walk only reads them).
template <class Record>
void writeFields(const Record& record, ChecksumEncoder& encoder,
                 const char* recordName = nullptr) {
  FieldWriter writer(encoder, recordName);
  const_cast<Record&>(record).fields(writer);
}

template <class Record>
void readFields(Record& record, ByteStream& stream, int32_t nesting = 0) {
  FieldReader reader(stream, nesting);
  record.fields(reader);
}

template <class Record>
void releaseFields(Record& record) {
  FieldReleaser releaser;
  record.fields(releaser);
}

// The name a record gives in the warning for a missing long: its kWireName, when it has one.
template <class Record>
constexpr const char* wireNameOf() {
  if constexpr (requires { Record::kWireName; }) {
    return Record::kWireName;
  } else {
    return nullptr;
  }
}

// A record class whose encode, decode and destruct are the walk of Derived::fields. Base is
// the record's own base: nothing (WireRecordRoot), or a class whose virtual
//   void encode(ChecksumEncoder&) const;  void decode(ByteStream&);  void destruct();
// these override (a record family that is handled through its base, such as stream entries).
// Derived::kWireName, when declared, names the record in the warning for a missing long.
struct WireRecordRoot {};

template <class Derived, class Base = WireRecordRoot>
class WireRecord : public Base {
 public:
  void encode(ChecksumEncoder& encoder) const {
    writeFields(static_cast<const Derived&>(*this), encoder, wireNameOf<Derived>());
  }
  void decode(ByteStream& stream) { readFields(static_cast<Derived&>(*this), stream); }
  // Every field back to its empty value (Derived may restore other constructor values after).
  void destruct() { releaseFields(static_cast<Derived&>(*this)); }
};

// The same over LogicBase (the friend records), whose encode is not const; destruct ends with
// LogicBase's.
template <class Derived>
class LogicBaseRecord : public LogicBase {
 public:
  void encode(ChecksumEncoder& encoder) override {
    writeFields(static_cast<Derived&>(*this), encoder, wireNameOf<Derived>());
  }
  void decode(ByteStream& stream) override { readFields(static_cast<Derived&>(*this), stream); }
  void destruct() override {
    releaseFields(static_cast<Derived&>(*this));
    LogicBase::destruct();
  }
};

}  // namespace ostrel
