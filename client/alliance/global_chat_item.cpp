/*
 * Builds one global chat row from a GlobalChatLineMessage, taking the message's strings and ids so
 * the row owns them. The row's face is a sprite holding the entry clip above an end clip that
 * carries the time stamp. The entry clip is chosen with or without its alliance part, depending on
 * whether an alliance name came. Each update fades the row in and rewrites its age label once a
 * minute.
 */
#include "client/alliance/global_chat_item.h"

#include "client/alliance/alliance_stream.h"
#include "client/alliance/alliance_ui.h"
#include "client/gui/data_icon.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/message/social_messages.h"

namespace ostrel {

namespace {

// Takes the string out of the message (empty for none); cut to `maxChars` characters.
String takeString(String* taken, int32_t maxChars) {
  // The string is deleted when this returns. A maxChars of 0 keeps it whole, while a 150-character
  // text with a limit of 100 yields its first 100 characters.
  std::unique_ptr<String> owned(taken);
  if (owned == nullptr) return String();
  if (maxChars > 0 && owned->length() > maxChars) return owned->substring(0, maxChars);
  return *owned;
}

}  // namespace

GlobalChatItem::GlobalChatItem(GlobalChatLineMessage& message, AllianceUi& ui,
                               AllianceStream* panel)
    : m_ui(ui), m_panel(panel) {
  setInteractive(true);
  m_message = takeString(message.removeMessage(), kMaxShownChars);
  m_senderName = takeString(message.removeName(), 0);
  m_senderExpLevel = message.getExpLevel();
  m_senderAvatarId.reset(message.removeAvatarId());
  m_senderHomeId.reset(message.removeHomeId());
  m_allianceId.reset(message.removeAllianceId());
  std::unique_ptr<String> allianceName(message.removeAllianceName());
  m_allianceBadge = message.getAllianceBadge();

  // A missing alliance name picks the clip without the alliance part; the badge icon is made only
  // when a badge came too.
  if (allianceName == nullptr) {
    m_clip.reset(GUIHelpers::getMovieClip(GUIHelpers::kUiFile, "stream_entry_global_no_alliance"));
  } else {
    m_allianceName = *allianceName;
    m_clip.reset(GUIHelpers::getMovieClip(GUIHelpers::kUiFile, "stream_entry_global"));
    if (m_clip != nullptr) {
      if (TextField* field = m_clip->getTextFieldByName("alliance_name")) {
        field->setText(m_allianceName);
      }
      if (m_allianceBadge != nullptr) {
        m_badgeIcon = std::make_unique<DataIcon>(m_allianceBadge);
        m_badgeIcon->replaceInstanceWithIcon(m_clip.get(), "badge", false);
      }
    }
  }
  // Without a clip, the row gets no face and no texts.
  if (m_clip == nullptr) return;
  m_clip->setInteractive(true);

  if (TextField* name = m_clip->getTextFieldByName("Name")) {
    // One's own line shows the text for "you" and gets no context icon, matching notifyClicked
    // ignoring taps on it.
    if (isOwnLine()) {
      name->setText(GUIHelpers::getText("TID_STREAM_SENDER_YOU"));
    } else {
      name->setText(m_senderName);
      m_nameIcon = std::make_unique<ContextMenuIcon>();
      m_nameIcon->attachToTextField(m_clip.get(), "Name");
    }
  }
  m_endClip.reset(GUIHelpers::getMovieClip(GUIHelpers::kUiFile, "stream_entry_end"));
  // The message is shown as text, never used as a format.
  if (TextField* text = m_clip->getTextFieldByName("Text")) text->setText(m_message);
  if (m_endClip != nullptr) m_timeStampField = m_endClip->getTextFieldByName("time_stamp");
  if (TextField* xp = m_clip->getTextFieldByName("xp")) xp->setNumber(m_senderExpLevel, 0);

  auto* content = new Sprite();
  content->addChild(m_clip.get());
  if (m_endClip != nullptr) {
    // The end clip sits directly below the entry clip, at its height.
    m_endClip->setXY(0.0f, m_clip->getHeight());
    content->addChild(m_endClip.get());
  }
  // The content sprite becomes the face and is released with the button.
  setMovieClip(content, false);
  // The row starts fully transparent, and update fades it in.
  setAlpha(m_fade);
}

GlobalChatItem::~GlobalChatItem() {
  m_nameIcon.reset();
  m_badgeIcon.reset();
  m_endClip.reset();
  m_clip.reset();
}

bool GlobalChatItem::isOwnLine() const {
  const LogicLong* me = m_ui.view().getPlayerId();
  // Both ids must be present; with an unknown player or sender, the line never counts as one's
  // own.
  return me != nullptr && m_senderAvatarId != nullptr && me->equals(m_senderAvatarId.get());
}

void GlobalChatItem::update(float dt) {
  // Alpha rises by dt and stops at 1, so the row is fully shown after one second.
  m_fade = std::min(1.0f, m_fade + dt);
  setAlpha(m_fade);
  m_age += dt;
  m_ageLabelCountdown -= dt;
  // The countdown starts at zero, so the first update writes the label; after that it is written
  // every 60 seconds.
  if (m_ageLabelCountdown < 0.0f) {
    const int32_t seconds = static_cast<int32_t>(m_age);
    if (m_timeStampField != nullptr) {
      // Under a minute the label is hidden. Otherwise the age is rounded down to whole minutes, so
      // 135 seconds gives 120, which is then formatted as a duration.
      if (seconds < 60) {
        m_timeStampField->setVisible(false);
      } else {
        m_timeStampField->setVisible(true);
        m_timeStampField->setText(
            GUIHelpers::getText("TID_STREAM_ENTRY_AGE")
                .replace("<time>", TimeText::formatDuration(seconds / 60 * 60, false)));
      }
    }
    m_ageLabelCountdown = 60.0f;
  }
}

void GlobalChatItem::notifyClicked() {
  // Own lines and rows without a panel ignore taps.
  if (isOwnLine() || m_panel == nullptr) return;
  m_panel->openPlayerMenu(this);
}

}  // namespace ostrel
