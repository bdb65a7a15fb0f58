// Building blocks shared by the message families: owned records and record lists released
// the way every holder releases them (destruct, then delete), their list encoding, ids that
// must be present on the wire, and small message shapes (no body, one int, one id, one text)
// that many classes of the protocol share.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

class LogicData;

// A data-table row written as its global id: the row when it belongs to the table, else
// null (0, ids of no row or of another table, and no tables loaded).
const LogicData* readDataReferenceIn(ByteStream& stream, int32_t tableIndex);

// The optional alliance of a ranking entry or a chat line: a boolean, then, when it is true, the
// alliance's id, name and badge (a row of the badge table). Decoding clears the three first.
void writeOptionalAlliance(ChecksumEncoder& stream, const LogicLong* id, const String* name,
                           const LogicData* badge);
void readOptionalAlliance(ByteStream& stream, std::unique_ptr<LogicLong>& id, OwnedString& name,
                          const LogicData*& badge);

// The warning "Unknown <what> type <type>".
void warnUnknownEntryType(const char* what, int32_t type);

// The class name of a message type of the protocol's table, "Message" for another id.
const char* messageClassName(int32_t type);

// Reads a list of records (the stream entries, each made from its type): the count is checked with
// readListCount (every element takes at least minElementBytes); -1 gives null, as does any
// other negative count unless `negative` says kMalformed. For each element
// `make` (stream) answers a new empty record, or null to refuse it (it then fails the stream);
// the record joins the list and decodes itself. Reading stops at the first failure; the caller
// drops the message then, and the list releases what it holds.
template <class T, class Make>
OwnedRecordList<T> decodeRecordList(ByteStream& stream, int32_t minElementBytes, Make make,
                                    NegativeCount negative = NegativeCount::kNoList) {
  const int32_t count = readListCount(stream, minElementBytes, negative);
  if (count < 0) return nullptr;
  OwnedRecordList<T> list(new LogicArrayList<T*>(count));
  for (int32_t i = 0; i < count && !stream.hasReadError(); ++i) {
    T* record = make(stream);
    if (record == nullptr) {
      stream.setReadError();
      break;
    }
    list->add(record);
    record->decode(stream);
  }
  return list;
}

// Entries that travel with their type number first (the stream entries): the count of the
// entries present (-1 for a null list), then for each its type and its own form.
template <class Entry>
void encodeTypedEntryList(ByteStream& stream, const LogicArrayList<Entry*>* list) {
  if (list == nullptr) {
    stream.writeInt(-1);
    return;
  }
  int32_t present = 0;
  for (int32_t i = 0; i < list->size(); ++i) present += list->get(i) != nullptr ? 1 : 0;
  stream.writeInt(present);
  for (int32_t i = 0; i < list->size(); ++i) {
    if (const Entry* entry = list->get(i)) {
      stream.writeInt(entry->getStreamEntryType());
      entry->encode(stream);
    }
  }
}

// Reads an entry's type and makes the empty entry with `create`; an unknown type logs
// "Unknown <what> type <n>" and answers null (the caller fails the stream).
template <class Entry>
Entry* makeTypedEntry(ByteStream& stream, Entry* (*create)(int32_t), const char* what) {
  const int32_t type = stream.readInt();
  if (stream.hasReadError()) return nullptr;
  Entry* entry = create(type);
  if (entry == nullptr) warnUnknownEntryType(what, type);
  return entry;
}

// A message of the protocol's table: its type id and service group.
template <int32_t Type, int32_t Group>
class TypedMessage : public PelagonMessage {
 public:
  static constexpr int32_t kMessageType = Type;
  int32_t getServiceGroup() const override { return Group; }
  int32_t getMessageType() const override { return Type; }
};

// A message whose body is the walk of Derived::fields (logic/wire/wire_fields.h): encode
// writes the fields in that order, decode reads them back, and destruct releases the stream and
// gives every field its empty value (a class with other constructor values sets them again
// after). A missing long is written as 0, 0 with a warning that names the message's class.
template <class Derived, int32_t Type, int32_t Group>
class WireMessage : public TypedMessage<Type, Group> {
 public:
  void destruct() override {
    PelagonMessage::destruct();
    releaseFields(self());
  }

 protected:
  void encodeBody(ByteStream& stream) override {
    writeFields(self(), stream, messageClassName(Type));
  }
  void decodeBody(ByteStream& stream) override { readFields(self(), stream); }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
};

// A body of one int, `Initial` after construction and destruct.
template <int32_t Type, int32_t Group, int32_t Initial = 0>
class IntBodyMessage : public WireMessage<IntBodyMessage<Type, Group, Initial>, Type, Group> {
 public:
  void destruct() override {
    IntBodyMessage::WireMessage::destruct();
    m_value = Initial;
  }
  template <class F>
  void fields(F& f) {
    f(m_value);
  }

 protected:
  int32_t bodyValue() const { return m_value; }
  void setValue(int32_t value) { m_value = value; }

 private:
  int32_t m_value = Initial;
};

// A body of one id (a missing one is written as 0, 0), then, when WithInt, one int.
template <int32_t Type, int32_t Group, bool WithInt = false>
class IdBodyMessage : public WireMessage<IdBodyMessage<Type, Group, WithInt>, Type, Group> {
 public:
  template <class F>
  void fields(F& f) {
    f(m_id);
    if constexpr (WithInt) f(m_value);
  }

 protected:
  const LogicLong* bodyId() const { return m_id.get(); }
  void setId(LogicLong* id) { adopt(m_id, id); }
  LogicLong* removeId() { return m_id.release(); }
  int32_t bodyValue() const { return m_value; }
  void setValue(int32_t value) { m_value = value; }

 private:
  std::unique_ptr<LogicLong> m_id;
  int32_t m_value = 0;
};

// A body of one owned text (null when missing).
template <int32_t Type, int32_t Group>
class TextBodyMessage : public WireMessage<TextBodyMessage<Type, Group>, Type, Group> {
 public:
  template <class F>
  void fields(F& f) {
    f(m_text);
  }

 protected:
  const String* bodyText() const { return m_text.get(); }
  void setText(String* text) { adopt(m_text, text); }
  String* removeText() { return m_text.release(); }

 private:
  OwnedString m_text;
};

}  // namespace ostrel
