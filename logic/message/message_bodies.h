// Building blocks shared by the message families: the optional alliance block, the bases
// whose bodies are the walk of their field lists, and small message shapes (no body, one int,
// one id, one text) that many classes of the protocol share.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/data/logic_data_type.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

class LogicData;

// The optional alliance of a ranking entry or a chat line: a boolean (whether the id is
// present), then the alliance's id, name and badge (a row of the badge table).
template <class F>
void allianceBlock(F& f, std::unique_ptr<LogicLong>& id, OwnedString& name,
                   const LogicData*& badge) {
  f(kOptional, id, [&](auto& g) {
    g(id);
    g(name, kNameText);
    g(badge, LogicDataType::kAllianceBadge);
  });
}

// The class name of a message type of the protocol's table, "Message" for another id.
const char* messageClassName(int32_t type);

// A message of the protocol's table: its type id and service group.
template <int32_t Type, int32_t Group>
class TypedMessage : public PelagonMessage {
 public:
  static constexpr int32_t kMessageType = Type;
  using PelagonMessage::PelagonMessage;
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
  using TypedMessage<Type, Group>::TypedMessage;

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

// A whole stream of typed entries (the alliance stream, the avatar stream): the count (-1 for
// none), then each entry's type and form. An entry of an unknown type fails the decode (the
// message is dropped).
template <class Entry, const EntryTypes<Entry>* Types, int32_t Type, int32_t Group>
class StreamMessage : public WireMessage<StreamMessage<Entry, Types, Type, Group>, Type, Group> {
 public:
  const LogicArrayList<Entry*>* getStreamEntries() const { return m_entries.get(); }
  LogicArrayList<Entry*>* takeStreamEntries() { return m_entries.release(); }
  void setStreamEntries(LogicArrayList<Entry*>* entries) { adopt(m_entries, entries); }

  template <class F>
  void fields(F& f) {
    f(m_entries, *Types);
  }

 private:
  OwnedRecordList<Entry> m_entries;
};

// One entry of a stream: its type, then its form (without an entry, the type 0, which no
// receiver accepts).
template <class Entry, const EntryTypes<Entry>* Types, int32_t Type, int32_t Group>
class StreamEntryMessage
    : public WireMessage<StreamEntryMessage<Entry, Types, Type, Group>, Type, Group> {
 public:
  const Entry* getStreamEntry() const { return m_entry.get(); }
  Entry* takeStreamEntry() { return m_entry.release(); }
  void setStreamEntry(Entry* entry) { adopt(m_entry, entry); }

  template <class F>
  void fields(F& f) {
    f(typeOf(m_entry, *Types));
    f(formOf(m_entry));
  }

 private:
  OwnedRecord<Entry> m_entry;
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

// A removed stream entry: its id.
template <int32_t Type, int32_t Group>
class StreamEntryRemovedMessage : public IntBodyMessage<Type, Group> {
 public:
  int32_t getStreamEntryId() const { return this->bodyValue(); }
  void setStreamEntryId(int32_t id) { this->setValue(id); }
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

// A body of one owned text (null when missing); read, cut to MaxChars characters (and 4 bytes a
// character) when MaxChars is above 0 (see TextBound).
template <int32_t Type, int32_t Group, int32_t MaxChars = 0>
class TextBodyMessage
    : public WireMessage<TextBodyMessage<Type, Group, MaxChars>, Type, Group> {
 public:
  template <class F>
  void fields(F& f) {
    if constexpr (MaxChars > 0) {
      f(m_text, TextBound{MaxChars});
    } else {
      f(m_text);
    }
  }

 protected:
  const String* bodyText() const { return m_text.get(); }
  void setText(String* text) { adopt(m_text, text); }
  String* removeText() { return m_text.release(); }

 private:
  OwnedString m_text;
};

}  // namespace ostrel
