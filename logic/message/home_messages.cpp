#include "logic/message/home_messages.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/home/byte_stream_helper.h"

namespace ostrel {

namespace {

// Writes a nested object in its own wire form; a missing one as an empty one.
template <class T>
void encodeNested(ByteStream& stream, T* object) {
  if (object != nullptr) {
    object->encode(stream);
    return;
  }
  T empty;
  empty.encode(stream);
  empty.destruct();
}

// Creates an empty object and decodes it; nothing is made once the body has failed.
template <class T>
OwnedRecord<T> decodeNested(ByteStream& stream) {
  if (stream.hasReadError()) return nullptr;
  OwnedRecord<T> object(new T());
  object->decode(stream);
  return object;
}

}  // namespace

// --- Records ---------------------------------------------------------------------------------

void AttackReportEntry::encode(ChecksumEncoder& encoder) const {
  encoder.writeInt(m_time);
  encoder.writeString(m_firstText.get());
  encoder.writeString(m_secondText.get());
  encoder.writeString(m_name.get());
}

void AttackReportEntry::decode(ByteStream& stream) {
  m_time = stream.readInt();
  m_firstText.reset(stream.readString());
  m_secondText.reset(stream.readString());
  m_name.reset(stream.readString());
}

void AttackReportEntry::destruct() {
  m_time = 0;
  m_firstText.reset();
  m_secondText.reset();
  m_name.reset();
}

void TargetHomeEntry::encode(ChecksumEncoder& encoder) const {
  encoder.writeInt(m_values[0]);
  encoder.writeInt(m_values[1]);
  encoder.writeInt(m_values[2]);
  writeRequiredId(encoder, m_id.get(), "TargetHomeEntry");
  encoder.writeString(m_text.get());
  encoder.writeInt(m_values[3]);
}

void TargetHomeEntry::decode(ByteStream& stream) {
  m_values[0] = stream.readInt();
  m_values[1] = stream.readInt();
  m_values[2] = stream.readInt();
  m_id.reset(stream.readLong());
  m_text.reset(stream.readString());
  m_values[3] = stream.readInt();
}

void TargetHomeEntry::destruct() {
  for (int32_t& value : m_values) value = 0;
  m_id.reset();
  m_text.reset();
}

// --- Client to server ------------------------------------------------------------------------

void AttackHomeMessage::encodeBody(ByteStream& stream) {
  writeRequiredId(stream, m_homeId.get(), "AttackHomeMessage");
  stream.writeInt(m_attackSource);
  stream.writeInt(m_streamEntryId);
}

void AttackHomeMessage::decodeBody(ByteStream& stream) {
  m_homeId.reset(stream.readLong());
  m_attackSource = stream.readInt();
  m_streamEntryId = stream.readInt();
}

void AttackHomeMessage::destruct() {
  PelagonMessage::destruct();
  m_homeId.reset();
  m_attackSource = -1;
  m_streamEntryId = -1;
}

void EndClientTurnMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_subTick);
  stream.writeInt(m_checksum);
  const LogicArrayList<LogicCommand*>* commands = m_commands.get();
  int32_t present = 0;
  if (commands != nullptr) {
    for (int32_t i = 0; i < commands->size(); ++i) present += commands->get(i) != nullptr ? 1 : 0;
  }
  // A null element (one a holder took out) is left out, so the count stays true.
  stream.writeInt(present);
  if (commands == nullptr) return;
  for (int32_t i = 0; i < commands->size(); ++i) {
    LogicCommand* command = commands->get(i);
    if (command != nullptr) LogicCommandManager::encodeCommand(stream, command);
  }
}

void EndClientTurnMessage::decodeBody(ByteStream& stream) {
  m_subTick = stream.readInt();
  m_checksum = stream.readInt();
  // Any negative count gives an empty list, never a null one.
  const int32_t count = readListCount(stream, LogicCommandManager::kMinEncodedCommandSize,
                                      NegativeCount::kNoList);
  if (stream.hasReadError()) return;
  m_commands.reset(LogicCommandManager::newCommandList(count));
  for (int32_t i = 0; i < count; ++i) {
    LogicCommand* command = LogicCommandManager::decodeCommand(stream);
    if (command == nullptr) return;  // the stream has failed; the message is dropped
    m_commands->add(command);
  }
}

void EndClientTurnMessage::destruct() {
  PelagonMessage::destruct();
  m_commands.reset();
  m_subTick = 0;
  m_checksum = 0;
}

void AttackNpcMessage::encodeBody(ByteStream& stream) {
  ByteStreamHelper::writeDataReference(stream, m_npcData);
}

void AttackNpcMessage::decodeBody(ByteStream& stream) {
  m_npcData = static_cast<const LogicNpcData*>(readDataReferenceIn(stream, LogicDataType::kNpc));
}

void AttackNpcMessage::destruct() {
  PelagonMessage::destruct();
  m_npcData = nullptr;
}

// --- Server to client ------------------------------------------------------------------------

void OwnHomeDataMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_passedTime);
  encodeNested(stream, m_home.get());
  encodeNested(stream, m_avatar.get());
}

void OwnHomeDataMessage::decodeBody(ByteStream& stream) {
  m_passedTime = stream.readInt();
  m_home = decodeNested<LogicClientHome>(stream);
  m_avatar = decodeNested<LogicClientAvatar>(stream);
}

void OwnHomeDataMessage::destruct() {
  PelagonMessage::destruct();
  m_passedTime = 0;
  m_home.reset();
  m_avatar.reset();
}

void AttackHomeFailedMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_reason);
  stream.writeInt(m_secondValue);
}

void AttackHomeFailedMessage::decodeBody(ByteStream& stream) {
  m_reason = stream.readInt();
  m_secondValue = stream.readInt();
}

void AttackHomeFailedMessage::destruct() {
  PelagonMessage::destruct();
  m_reason = 0;
  m_secondValue = 0;
}

void AvailableServerCommandMessage::encodeBody(ByteStream& stream) {
  if (m_command == nullptr) {
    Debugger::warning("AvailableServerCommandMessage without a command: nothing written");
    return;
  }
  LogicCommandManager::encodeCommand(stream, m_command.get());
}

void AvailableServerCommandMessage::decodeBody(ByteStream& stream) {
  m_command.reset();
  m_command.reset(LogicCommandManager::decodeCommand(stream));
}

void AvailableServerCommandMessage::destruct() {
  PelagonMessage::destruct();
  m_command.reset();
}

void OutOfSyncMessage::encodeBody(ByteStream& stream) {
  for (int32_t value : m_values) stream.writeInt(value);
}

void OutOfSyncMessage::decodeBody(ByteStream& stream) {
  for (int32_t& value : m_values) value = stream.readInt();
}

void OutOfSyncMessage::destruct() {
  PelagonMessage::destruct();
  for (int32_t& value : m_values) value = 0;
}

void TargetHomeListMessage::encodeBody(ByteStream& stream) {
  encodeRecordList(stream, m_homes.get());
}

void TargetHomeListMessage::decodeBody(ByteStream& stream) {
  m_homes = decodeRecordList<TargetHomeEntry>(stream, TargetHomeEntry::kMinWireBytes,
                                              [](ByteStream&) { return new TargetHomeEntry(); });
}

void TargetHomeListMessage::destruct() {
  PelagonMessage::destruct();
  m_homes.reset();
}

void AttackReportListMessage::encodeBody(ByteStream& stream) {
  encodeRecordList(stream, m_reports.get());
}

void AttackReportListMessage::decodeBody(ByteStream& stream) {
  m_reports = decodeRecordList<AttackReportEntry>(
      stream, AttackReportEntry::kMinWireBytes, [](ByteStream&) { return new AttackReportEntry(); });
}

void AttackReportListMessage::destruct() {
  PelagonMessage::destruct();
  m_reports.reset();
}

void EnemyHomeDataMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_passedTime);
  encodeNested(stream, m_home.get());
  encodeNested(stream, m_homeOwnerAvatar.get());
  encodeNested(stream, m_visitorAvatar.get());
  stream.writeInt(m_attackSource);
  stream.writeInt(m_streamEntryId);
}

void EnemyHomeDataMessage::decodeBody(ByteStream& stream) {
  m_passedTime = stream.readInt();
  m_home = decodeNested<LogicClientHome>(stream);
  m_homeOwnerAvatar = decodeNested<LogicClientAvatar>(stream);
  m_visitorAvatar = decodeNested<LogicClientAvatar>(stream);
  m_attackSource = stream.readInt();
  m_streamEntryId = stream.readInt();
}

void EnemyHomeDataMessage::destruct() {
  PelagonMessage::destruct();
  m_passedTime = 0;
  m_home.reset();
  m_homeOwnerAvatar.reset();
  m_visitorAvatar.reset();
  m_attackSource = -1;
  m_streamEntryId = -1;
}

void VisitedHomeDataMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_passedTime);
  encodeNested(stream, m_home.get());
  encodeNested(stream, m_homeOwnerAvatar.get());
  stream.writeBoolean(m_visitorAvatar != nullptr);
  if (m_visitorAvatar) m_visitorAvatar->encode(stream);
}

void VisitedHomeDataMessage::decodeBody(ByteStream& stream) {
  m_passedTime = stream.readInt();
  m_home = decodeNested<LogicClientHome>(stream);
  m_homeOwnerAvatar = decodeNested<LogicClientAvatar>(stream);
  m_visitorAvatar.reset();
  if (stream.readBoolean()) m_visitorAvatar = decodeNested<LogicClientAvatar>(stream);
}

void VisitedHomeDataMessage::destruct() {
  PelagonMessage::destruct();
  m_passedTime = 0;
  m_home.reset();
  m_homeOwnerAvatar.reset();
  m_visitorAvatar.reset();
}

void NpcDataMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_passedTime);
  stream.writeString(m_homeJSON.get());
  encodeNested(stream, m_avatar.get());
  encodeNested(stream, m_npcAvatar.get());
}

void NpcDataMessage::decodeBody(ByteStream& stream) {
  m_passedTime = stream.readInt();
  m_homeJSON.reset(stream.readString());
  m_avatar = decodeNested<LogicClientAvatar>(stream);
  m_npcAvatar = decodeNested<LogicNpcAvatar>(stream);
}

void NpcDataMessage::destruct() {
  PelagonMessage::destruct();
  m_passedTime = 0;
  m_homeJSON.reset();
  m_avatar.reset();
  m_npcAvatar.reset();
}

}  // namespace ostrel
