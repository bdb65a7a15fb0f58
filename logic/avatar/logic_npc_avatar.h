// LogicNpcAvatar: the avatar of a computer-controlled village. Everything it holds comes from
// one row of the NPC table: gold, elixir, experience level and troops. On the wire it is that
// row's data reference alone; its counts are always rebuilt from the row.
#pragma once

#include <cstdint>

#include "logic/avatar/logic_avatar.h"

namespace ostrel {

class String;

class LogicNpcAvatar : public LogicAvatar {
 public:
  LogicNpcAvatar();

  // A new avatar for the row (setNpcData applied).
  static LogicNpcAvatar* create(const LogicNpcData* npc);

  // The row's gold and elixir become the resource counts, its troops the unit list (a fresh
  // copy, in the row's order), and the alliance units are emptied. Caps, upgrade levels, the
  // castle and the town-hall level are not set. A null row empties the units only.
  void setNpcData(const LogicNpcData* npc);
  const LogicNpcData* getNpcData() const { return m_pNpcData; }
  // The row's TID text and its alliance name (the row's own strings); null without a row.
  const String* getNpcName() const;
  const String* getNpcAllianceName() const;

  // The row's global id (0 without a row).
  void encode(ChecksumEncoder& encoder) override;
  // A data reference that names no row of the NPC table fails the decode (the stream's read
  // error set, one warning) and leaves the avatar unchanged.
  void decode(ByteStream& stream) override;
  void destruct() override;

  // The row's ExpLevel, 0 without a row.
  int32_t getExpLevel() const override;
  bool isNpcAvatar() const override { return true; }
  // The wire form (see logic/wire/wire_fields.h; walked in the .cpp only).
  template <class F>
  void fields(F& f);

 private:
  const LogicNpcData* m_pNpcData = nullptr;
};

}  // namespace ostrel
