// GlobalChatItem: one line of the global chat page: the sender's name (or "You"), level,
// alliance name and badge when the sender has an alliance, the message as plain text, and how
// long ago it arrived. A tap on another player's line asks the panel that holds it for that
// player's menu (or closes the menu when it is that player's); a tap on one's own line does
// nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_button.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {

class AllianceStream;
class AllianceUi;
class ContextMenuIcon;
class DataIcon;
class GlobalChatLineMessage;
class LogicData;
class MovieClip;
class TextField;

class GlobalChatItem : public VanticButton {
 public:
  // The longest message shown; the rest of an untrusted line is cut.
  static constexpr int32_t kMaxShownChars = 100;

  // Takes the message's fields (the message keeps nothing of them). `panel` (not owned) opens
  // the player menu of a tap; null: a tap does nothing.
  GlobalChatItem(GlobalChatLineMessage& message, AllianceUi& ui, AllianceStream* panel = nullptr);
  ~GlobalChatItem() override;

  void update(float dt);
  void notifyClicked() override;

  bool isOwnLine() const;
  float getFade() const { return m_fade; }
  TextField* getTimeStampField() const { return m_timeStampField; }
  MovieClip* getRowClip() const { return m_clip.get(); }
  const String& getMessage() const { return m_message; }
  const LogicLong* getSenderAvatarId() const { return m_senderAvatarId.get(); }
  const LogicLong* getSenderHomeId() const { return m_senderHomeId.get(); }
  const String& getSenderName() const { return m_senderName; }
  bool hasAlliance() const { return m_allianceId != nullptr; }

 private:
  AllianceUi& m_ui;
  AllianceStream* m_panel;
  std::unique_ptr<MovieClip> m_clip;
  std::unique_ptr<MovieClip> m_endClip;
  std::unique_ptr<DataIcon> m_badgeIcon;
  std::unique_ptr<ContextMenuIcon> m_nameIcon;
  TextField* m_timeStampField = nullptr;
  float m_age = 0.0f;
  float m_ageLabelCountdown = 0.0f;
  String m_message;
  String m_senderName;
  int32_t m_senderExpLevel = 0;
  std::unique_ptr<LogicLong> m_senderAvatarId;
  std::unique_ptr<LogicLong> m_senderHomeId;
  std::unique_ptr<LogicLong> m_allianceId;
  String m_allianceName;
  const LogicData* m_allianceBadge = nullptr;
  float m_fade = 0.0f;
};

}  // namespace ostrel
