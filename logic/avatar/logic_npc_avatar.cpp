/*
 * Builds an NPC avatar from one NPC table row. setNpcData copies the row's gold and elixir into
 * the resource counts and replaces both unit lists. The wire form holds only the row reference;
 * the base part is encoded and decoded first, then the row through the shared field walk, and
 * decode then rebuilds the same state from the row.
 */
#include "logic/avatar/logic_npc_avatar.h"

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_data_slot.h"
#include "logic/wire/byte_stream_helper.h"
#include "logic/wire/wire_fields.h"

namespace ostrel {

LogicNpcAvatar::LogicNpcAvatar() { init(); }

LogicNpcAvatar* LogicNpcAvatar::create(const LogicNpcData* npc) {
  auto* avatar = new LogicNpcAvatar();
  avatar->setNpcData(npc);
  return avatar;
}

void LogicNpcAvatar::setNpcData(const LogicNpcData* npc) {
  m_pNpcData = npc;
  // The unit list is dropped here and rebuilt fresh below; with a null row, gold and elixir keep
  // whatever counts they had.
  m_pUnitCount.reset();
  if (npc) {
    // A gold or elixir row missing from the tables skips that count rather than failing.
    if (const LogicResourceData* gold = LogicDataTables::getGoldData()) {
      setResourceCount(gold, npc->getGold());
    }
    if (const LogicResourceData* elixir = LogicDataTables::getElixirData()) {
      setResourceCount(elixir, npc->getElixir());
    }
  }
  m_pAllianceUnitCount.emplace();
  // The row's troops are cloned, so changes to the avatar's units never touch the row; without a
  // row the list is empty.
  m_pUnitCount.emplace(npc ? npc->cloneUnits() : LogicDataSlots());
}

const String* LogicNpcAvatar::getNpcName() const {
  return m_pNpcData ? &m_pNpcData->getTID() : nullptr;
}

const String* LogicNpcAvatar::getNpcAllianceName() const {
  return m_pNpcData ? &m_pNpcData->getAllianceName() : nullptr;
}

template <class F>
void LogicNpcAvatar::fields(F& f) {
  // Decode refuses, with this warning, any reference that does not name a row of the NPC table.
  f(m_pNpcData, RequiredRow{LogicDataType::kNpc, "LogicNpcAvatar::decode - unknown npc data"});
}

void LogicNpcAvatar::encode(ChecksumEncoder& encoder) {
  LogicBase::encode(encoder);
  writeFields(*this, encoder);
}

void LogicNpcAvatar::decode(ByteStream& stream) {
  LogicBase::decode(stream);
  // A failed read leaves the avatar as it was.
  readFields(*this, stream);
  if (stream.hasReadError()) return;
  // A destructed avatar has no lists to fill.
  if (!m_pResourceCount) init();
  // setNpcData sets counts rather than adding to them, so decoding the same row twice gives the
  // same counts.
  setNpcData(m_pNpcData);
}

void LogicNpcAvatar::destruct() {
  LogicAvatar::destruct();
  // Cleared so that getExpLevel and the name getters answer as they do for an avatar without a
  // row.
  m_pNpcData = nullptr;
}

int32_t LogicNpcAvatar::getExpLevel() const {
  return m_pNpcData ? m_pNpcData->getExpLevel() : 0;
}

}  // namespace ostrel
