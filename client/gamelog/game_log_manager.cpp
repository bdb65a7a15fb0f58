/*
 * Stores the game log's stream entries and keeps the new-entry count for the HUD badge. Messages
 * add, update or flag entries, and update ages them in steps of at least 60 whole seconds; after
 * each such change the count is rebuilt from every stored entry and pushed to the HUD if one is
 * set. The instance lives in the engine context, so createInstance replaces an earlier one.
 */
#include "client/gamelog/game_log_manager.h"

#include "common/ostrel/arith32.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "logic/message/avatar_stream.h"

namespace ostrel {

namespace {

constexpr int32_t kBattleReportType = BattleReportStreamEntry::kType;
constexpr int32_t kInvitationType = AllianceInvitationAvatarStreamEntry::kType;

}  // namespace

// Every stored entry is freed here, destruct before delete; null is ignored.
void GameLogManager::EntryRelease::operator()(AvatarStreamEntry* entry) const {
  if (entry == nullptr) return;
  entry->destruct();
  delete entry;
}

GameLogManager::~GameLogManager() { EngineContext::current().forget(this); }

GameLogManager* GameLogManager::createInstance() {
  // An earlier instance is destroyed before the new one is adopted.
  destroyInstance();
  auto* manager = new GameLogManager();
  EngineContext::current().adopt(manager);
  return manager;
}

void GameLogManager::destroyInstance() {
  // Out of reach before it is destroyed.
  EngineContext::current().takeInstance<GameLogManager>().reset();
}

GameLogManager* GameLogManager::getInstance() { return EngineContext::instance<GameLogManager>(); }

void GameLogManager::setHud(GameLogHud* hud) {
  m_hud = hud;
  pushCount();
}

bool GameLogManager::counts(const AvatarStreamEntry& entry) {
  return entry.isNew() && !entry.isRemoved();
}

void GameLogManager::pushCount() {
  if (m_hud != nullptr) m_hud->setBattleLogEntryCount(m_newEntryCount);
}

bool GameLogManager::receiveMessage(PelagonMessage& message) {
  switch (message.getMessageType()) {
    case AvatarStreamMessage::kMessageType: {
      std::unique_ptr<LogicArrayList<AvatarStreamEntry*>> list(
          static_cast<AvatarStreamMessage&>(message).takeStreamEntries());
      if (list != nullptr) {
        for (int32_t i = 0; i < list->size(); ++i) {
          AvatarStreamEntry* entry = list->get(i);
          // The slot is cleared before the entry is handed on, so the list keeps no pointer to an
          // entry the manager now owns.
          list->set(i, nullptr);
          addEntry(entry);
        }
      }
      // Older entries that are still new count too.
      for (const EntryPtr& entry : m_entries) {
        // The flag is set only here and cleared only by consumeNewBattleReport; a stream that
        // brought nothing new still sets it while an older new report is stored.
        if (counts(*entry) && entry->getStreamEntryType() == kBattleReportType) {
          m_newBattleReport = true;
          break;
        }
      }
      break;
    }
    case AvatarStreamEntryMessage::kMessageType:
      addEntry(static_cast<AvatarStreamEntryMessage&>(message).takeStreamEntry());
      break;
    case AvatarStreamEntryRemovedMessage::kMessageType: {
      const int32_t id = static_cast<AvatarStreamEntryRemovedMessage&>(message).getStreamEntryId();
      if (AvatarStreamEntry* entry = findEntry(id)) {
        // The entry stays stored and is only flagged; an unknown id warns, yet the count is still
        // rebuilt below.
        entry->markRemoved();
      } else {
        Debugger::warning("GameLogManager::receiveMessage cant find entry with id");
      }
      break;
    }
    default:
      return false;
  }
  Debugger::hudPrint("GameLogManager::receiveMessage");
  // Recounted, so a removed entry leaves the badge at once.
  refreshNewEntryCount();
  return true;
}

void GameLogManager::addEntry(AvatarStreamEntry* entry) {
  EntryPtr added(entry);
  if (added == nullptr) return;
  // A known id updates the stored entry in place, keeping its position; the incoming copy is freed
  // when added leaves scope.
  if (AvatarStreamEntry* stored = findEntry(added->getId())) {
    stored->updateFrom(*added);
    return;  // the newer copy is released
  }
  // For messages this increment is provisional, since receiveMessage recounts afterwards.
  if (counts(*added)) ++m_newEntryCount;
  m_entries.push_back(std::move(added));
}

AvatarStreamEntry* GameLogManager::findEntry(int32_t id) const {
  for (const EntryPtr& entry : m_entries) {
    if (entry->getId() == id) return entry.get();
  }
  return nullptr;
}

AvatarStreamEntry* GameLogManager::getEntry(int32_t index) const {
  if (index < 0 || index >= getEntryCount()) return nullptr;
  return m_entries[static_cast<size_t>(index)].get();
}

void GameLogManager::update(float dt) {
  // A frame time that is not a number or below 0 adds nothing.
  if (!(dt > 0.0f)) return;
  m_timeAccumulator += dt;
  // Only the whole seconds are subtracted: 59.5 s gathered plus a 1.0 s frame gives 60, leaving
  // 0.5 for later.
  const int32_t seconds = FloatToInt32Saturated(m_timeAccumulator);
  if (seconds < kAgeStepSeconds) return;
  m_timeAccumulator -= static_cast<float>(seconds);
  // Every entry, removed ones included, ages by the same seconds.
  for (const EntryPtr& entry : m_entries) {
    entry->setAgeSeconds(entry->getAgeSeconds() + seconds);
  }
  refreshNewEntryCount();
}

void GameLogManager::refreshNewEntryCount() {
  int32_t count = 0;
  for (const EntryPtr& entry : m_entries) {
    if (counts(*entry)) ++count;
  }
  m_newEntryCount = count;
  pushCount();
}

bool GameLogManager::consumeNewBattleReport() {
  const bool value = m_newBattleReport;
  m_newBattleReport = false;
  return value;
}

void GameLogManager::removeAllianceInvitations() {
  for (const EntryPtr& entry : m_entries) {
    // Only invitations are flagged; other entries keep their state.
    if (entry->getStreamEntryType() == kInvitationType) entry->markRemoved();
  }
  refreshNewEntryCount();
}

}  // namespace ostrel
