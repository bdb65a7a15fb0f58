// GlobalChatItem: one line of the global chat page: the sender's name (or "You"), level,
// alliance name and badge when the sender has an alliance, the message as plain text, and how
// long ago it arrived. A tap on another player's line asks the panel for that player's menu
// (the player menu comes with the alliance screens; until then the tap is only reported).
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_button.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {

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

  // Takes the message's fields (the message keeps nothing of them).
  GlobalChatItem(GlobalChatLineMessage& message, AllianceUi& ui);
  ~GlobalChatItem() override;

  void update(float dt);
  void notifyClicked() override;

  bool isOwnLine() const;
  float getFade() const { return m_fade; }
  TextField* getTimeStampField() const { return m_timeStampField; }
  MovieClip* getRowClip() const { return m_clip.get(); }
  const String& getMessage() const { return m_message; }
  const LogicLong* getSenderAvatarId() const { return m_senderAvatarId.get(); }
  bool hasAlliance() const { return m_allianceId != nullptr; }

 private:
  AllianceUi& m_ui;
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
