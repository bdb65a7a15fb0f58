// GameLogManager: the client's store of the player's own stream (the game log): battle reports
// of attacks on the player's village, answers to join requests and alliance invitations. One
// instance while the game runs; GameMain makes it at start-up and a fresh one at a restart, and
// updates it every frame; the message manager hands it the avatar-stream messages (24411 the
// whole stream, 24412 one entry, 24418 a removal).
//
// It keeps every entry in arrival order (a second entry with a known id updates the stored one
// and is released), marks entries removed (they stay stored), ages them in whole seconds once
// at least 60 s of frame time have gathered, and keeps the count of new entries that the HUD's
// battle-log badge shows. The count takes only entries that are not removed; an entry that
// could not be decoded (null) is ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/net/net_services.h"

namespace ostrel {

class AvatarStreamEntry;

// The HUD's battle-log badge, as the game log feeds it. The HUD implements it.
class GameLogHud {
 public:
  virtual ~GameLogHud() = default;
  virtual void setBattleLogEntryCount(int32_t count) = 0;
};

class GameLogManager : public GameLogServices {
 public:
  // Ages advance once this many seconds of frame time have gathered.
  static constexpr int32_t kAgeStepSeconds = 60;

  GameLogManager() = default;
  ~GameLogManager() override;
  GameLogManager(const GameLogManager&) = delete;
  GameLogManager& operator=(const GameLogManager&) = delete;

  static GameLogManager* createInstance();
  static void destroyInstance();
  // The instance, or null.
  static GameLogManager* getInstance();

  // The HUD's badge (not owned; null: no HUD, counts are kept but not shown). Setting one
  // shows the current count on it.
  void setHud(GameLogHud* hud);

  // Handles 24411, 24412 and 24418 (true); false for any other type, nothing touched. The
  // message stays the caller's; entries taken out of it become the manager's.
  bool receiveMessage(PelagonMessage& message) override;
  // Takes the entry (null: ignored).
  void addEntry(AvatarStreamEntry* entry);
  // The first stored entry with the id, or null.
  AvatarStreamEntry* findEntry(int32_t id) const;
  // Stored entries in arrival order, removed ones included; null outside the range.
  int32_t getEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
  AvatarStreamEntry* getEntry(int32_t index) const;
  // The frame's time in seconds.
  void update(float dt);
  // Counts the new entries that are not removed again and shows the count.
  void refreshNewEntryCount();
  int32_t getNewEntryCount() const { return m_newEntryCount; }
  // True once after a whole stream that held a new battle report.
  bool consumeNewBattleReport();
  // Marks every alliance invitation removed (the player joined an alliance) and counts again,
  // so the badge no longer counts them.
  void removeAllianceInvitations();
  float getTimeAccumulator() const { return m_timeAccumulator; }

 private:
  struct EntryRelease {
    void operator()(AvatarStreamEntry* entry) const;
  };
  using EntryPtr = std::unique_ptr<AvatarStreamEntry, EntryRelease>;

  static bool counts(const AvatarStreamEntry& entry);
  void pushCount();

  float m_timeAccumulator = 0.0f;
  std::vector<EntryPtr> m_entries;
  int32_t m_newEntryCount = 0;
  bool m_newBattleReport = false;
  GameLogHud* m_hud = nullptr;
};

}  // namespace ostrel
