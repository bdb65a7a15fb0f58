/*
 * Wire code for the friend lists and the global chat: lists of texts, the friend and
 * addable-friend entries and the chat line's body. Each encode writes its fields in the order its
 * decode reads them, with the alliance fields sent only behind a flag for a present alliance id.
 * Text lists own their strings.
 */
#include "logic/message/social_messages.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_type.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

// --- Text lists ------------------------------------------------------------------------------

void TextListRelease::operator()(LogicArrayList<String*>* list) const {
  // Every string is deleted before the list that holds them.
  for (int32_t i = 0; i < list->size(); ++i) delete list->get(i);
  delete list;
}

void writeStringList(ByteStream& stream, const LogicArrayList<String*>* list) {
  // A missing list is written as the count -1, which readStringList reads back as null.
  if (list == nullptr) {
    stream.writeInt(-1);
    return;
  }
  stream.writeInt(list->size());
  for (int32_t i = 0; i < list->size(); ++i) stream.writeString(list->get(i));
}

OwnedTextList readStringList(ByteStream& stream) {
  const int32_t start = stream.getOffset();
  const int32_t count = stream.readInt();
  // A failed read and the count -1 both give null, with no list.
  if (stream.hasReadError() || count == -1) return nullptr;
  if (count > kMaxStringListCount) return nullptr;  // no list, and its texts are not read
  // Read the count again through the check that every list count passes.
  stream.setOffset(start);
  // Rewinding lets readListCount see the same count, so the one rule for list counts decides what
  // is accepted.
  const int32_t checked = readListCount(stream, 4, NegativeCount::kMalformed);
  if (checked < 0) return nullptr;
  OwnedTextList list(new LogicArrayList<String*>(checked));
  // Reading stops once the stream reports a read error, so a short body leaves fewer than checked
  // texts and the failure shows in hasReadError.
  for (int32_t i = 0; i < checked && !stream.hasReadError(); ++i) list->add(stream.readString());
  return list;
}

// --- FriendEntry -----------------------------------------------------------------------------

void FriendEntry::encode(ChecksumEncoder& encoder) {
  // writeRequiredId is given the class name for its warning about a missing id.
  writeRequiredId(encoder, m_avatarId.get(), "FriendEntry");
  writeRequiredId(encoder, m_homeId.get(), "FriendEntry");
  encoder.writeString(m_name.get());
  encoder.writeString(m_facebookId.get());
  encoder.writeString(m_gamecenterId.get());
  encoder.writeInt(m_unnamedValue);
  encoder.writeInt(m_expLevel);
  encoder.writeInt(m_score);
  // The flag precedes the alliance id, badge, name and role, written only when the id is present;
  // decode reads the flag to learn whether they follow.
  encoder.writeBoolean(m_allianceId != nullptr);
  if (m_allianceId) {
    encoder.writeLong(*m_allianceId);
    ByteStreamHelper::writeDataReference(encoder, m_allianceBadge);
    encoder.writeString(m_allianceName.get());
    encoder.writeInt(m_allianceRole);
  }
}

// The order here must match encode field for field, or every later field is read from the wrong
// bytes.
void FriendEntry::decode(ByteStream& stream) {
  m_avatarId.reset(stream.readLong());
  m_homeId.reset(stream.readLong());
  m_name.reset(stream.readString());
  m_facebookId.reset(stream.readString());
  m_gamecenterId.reset(stream.readString());
  m_unnamedValue = stream.readInt();
  m_expLevel = stream.readInt();
  m_score = stream.readInt();
  if (stream.readBoolean()) {
    m_allianceId.reset(stream.readLong());
    m_allianceBadge = readDataReferenceIn(stream, LogicDataType::kAllianceBadge);
    m_allianceName.reset(stream.readString());
    m_allianceRole = stream.readInt();
  }
}

void FriendEntry::destruct() {
  m_avatarId.reset();
  m_homeId.reset();
  m_name.reset();
  m_facebookId.reset();
  m_gamecenterId.reset();
  m_unnamedValue = 0;
  m_expLevel = 0;
  m_score = 0;
  m_allianceId.reset();
  m_allianceBadge = nullptr;
  m_allianceName.reset();
  m_allianceRole = 0;
  LogicBase::destruct();
}

// --- AddableFriendEntry ----------------------------------------------------------------------

void AddableFriendEntry::encode(ChecksumEncoder& encoder) { writeFields(*this, encoder); }

void AddableFriendEntry::decode(ByteStream& stream) { readFields(*this, stream); }

void AddableFriendEntry::destruct() {
  releaseFields(*this);
  LogicBase::destruct();
}

// --- Client to server ------------------------------------------------------------------------

// --- Server to client ------------------------------------------------------------------------

void GlobalChatLineMessage::encodeBody(ByteStream& stream) {
  // Body order: text, name, level, avatar id, home id, then the optional alliance block;
  // decodeBody reads the same order.
  stream.writeString(m_message.get());
  stream.writeString(m_name.get());
  stream.writeInt(m_expLevel);
  writeRequiredId(stream, m_avatarId.get(), "GlobalChatLineMessage");
  writeRequiredId(stream, m_homeId.get(), "GlobalChatLineMessage");
  writeOptionalAlliance(stream, m_allianceId.get(), m_allianceName.get(), m_allianceBadge);
}

void GlobalChatLineMessage::decodeBody(ByteStream& stream) {
  m_message.reset(stream.readString());
  m_name.reset(stream.readString());
  m_expLevel = stream.readInt();
  m_avatarId.reset(stream.readLong());
  m_homeId.reset(stream.readLong());
  readOptionalAlliance(stream, m_allianceId, m_allianceName, m_allianceBadge);
}

void GlobalChatLineMessage::destruct() {
  // The base releases the stream first; resetting fields that are already empty does nothing, so
  // destruct can run again.
  PelagonMessage::destruct();
  m_message.reset();
  m_name.reset();
  m_expLevel = 0;
  m_avatarId.reset();
  m_homeId.reset();
  m_allianceId.reset();
  m_allianceName.reset();
  m_allianceBadge = nullptr;
}

}  // namespace ostrel
