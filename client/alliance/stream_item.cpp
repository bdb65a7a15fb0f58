/*
 * Builds one alliance stream row from two clips: a header with the sender's name, role, level and
 * text, stacked above an end clip chosen by entry kind. The constructor lays both out, keeps
 * pointers to their text fields and wraps button faces with the item as listener. setEntry and
 * refresh redraw the row for the current entry and viewer; update drives the fade and the age
 * label each frame; buttonClicked turns a click into a donate-menu toggle or a join-request
 * answer. StreamButton tracks a single touch on the panel's handle, turning a sideways drag into
 * panel dragging and a click into opening or closing the panel.
 */
#include "client/alliance/stream_item.h"

#include "client/alliance/alliance_stream.h"
#include "client/alliance/alliance_ui.h"
#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/own_alliance.h"
#include "client/gui/progress_bar.h"
#include "client/gui/time_text.h"
#include "client/gui/ui_actions.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/touch.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/message/alliance_stream.h"

namespace ostrel {

namespace {

constexpr const char* kStreamUiFile = "sc/ui.sc";

// A chat entry gets the plain end clip, a join request gets the joining clip, and every other kind
// gets the interactive clip.
const char* endClipName(int32_t kind) {
  switch (kind) {
    case ChatStreamEntry::kType:
      return "stream_entry_end";
    case JoinRequestAllianceStreamEntry::kType:
      return "stream_joining_entry";
    default:
      return "stream_interactive_entry";
  }
}

void show(DisplayObject* object, bool visible) {
  if (object != nullptr) object->setVisible(visible);
}

}  // namespace

StreamItem::StreamItem(StreamEntry* entry, AllianceStream* panel, AllianceUi& ui)
    : m_panel(panel), m_ui(ui), m_trackingName("stream_item") {
  m_entry = entry;
  setInteractive(true);
  // Kind 0 stands in for a missing entry here.
  const int32_t kind = entry != nullptr ? entry->getStreamEntryType() : 0;

  m_headerClip.reset(GUIHelpers::getMovieClip(kStreamUiFile, "stream_entry_alliance"));
  if (m_headerClip != nullptr && entry != nullptr) {
    if (TextField* name = m_headerClip->getTextFieldByName("Name")) {
      const LogicLong* me = ui.view().getPlayerId();
      // The viewer's own messages show the localized "you" text instead of the viewer's name.
      if (me != nullptr && me->equals(entry->getSenderAvatarId())) {
        name->setText(GUIHelpers::getText("TID_STREAM_SENDER_YOU"));
      } else if (entry->getSenderName() != nullptr) {
        name->setText(*entry->getSenderName());
      }
    }
    if (TextField* rank = m_headerClip->getTextFieldByName("alliance_rank")) {
      const char* roleId = AllianceRole::textId(entry->getSenderRole());
      // A role without a text id leaves the rank field empty.
      rank->setText(roleId != nullptr ? GUIHelpers::getText(roleId) : String());
    }
  }

  m_endClip.reset(GUIHelpers::getMovieClip(kStreamUiFile, endClipName(kind)));
  if (m_endClip != nullptr) {
    if (kind == JoinRequestAllianceStreamEntry::kType) {
      m_endClip->setInteractive(true);
      // The viewer's role decides visibility once, here; refresh only ever hides these buttons
      // again, after the request is answered.
      const bool answers = canAnswerJoinRequests(ui);
      m_acceptButton = makeButton("button", "TID_BUTTON_ACCEPT");
      m_rejectButton = makeButton("button_cancel", "TID_BUTTON_REJECT");
      show(m_acceptButton.get(), answers);
      show(m_rejectButton.get(), answers);
    } else if (kind != ChatStreamEntry::kType) {
      m_endClip->setInteractive(true);
      if (MovieClip* bar = m_endClip->getMovieClipByName("progress_bar")) {
        m_progressBar = std::make_unique<ProgressBar>(bar, 0.0f, false);
      }
      // Interactive kinds other than donate get this button without a label.
      m_donateButton = makeButton(
          "button", kind == DonateStreamEntry::kType ? "TID_STREAM_DONATE_BUTTON" : nullptr);
      m_thanksText = m_endClip->getTextFieldByName("thanks");
      m_rewardText = m_endClip->getTextFieldByName("xp_reward");
      // Both start hidden; refresh shows them once the viewer has donated.
      show(m_thanksText, false);
      show(m_rewardText, false);
    }
    // Every end clip kind is searched for a time stamp field.
    m_timeStampText = m_endClip->getTextFieldByName("time_stamp");
  }

  if (m_headerClip != nullptr && entry != nullptr) {
    if (TextField* text = m_headerClip->getTextFieldByName("Text")) {
      // Chat text from other players is shown as it is: set as text, never used as a format.
      if (kind == DonateStreamEntry::kType) {
        text->setText(GUIHelpers::getText("TID_STREAM_DONATE_TEXT"));
      } else if (kind == ChatStreamEntry::kType) {
        if (const String* message = static_cast<ChatStreamEntry*>(entry)->getMessage()) {
          text->setText(*message);
        }
      } else if (kind == JoinRequestAllianceStreamEntry::kType) {
        if (const String* message =
                static_cast<JoinRequestAllianceStreamEntry*>(entry)->getMessage()) {
          text->setText(*message);
        }
      }
    }
    // The text's box follows its laid-out height, so a long message grows the header.
    if (TextField* text = m_headerClip->getTextFieldByName("Text")) {
      text->setBox(text->getLeft(), text->getTop(), text->getRight(),
                   text->getTop() + text->getTextHeight());
    }
    if (TextField* xp = m_headerClip->getTextFieldByName("xp")) {
      xp->setNumber(entry->getSenderLevel(), 0);
    }
  }

  if (m_headerClip != nullptr) addChild(m_headerClip.get());
  if (m_endClip != nullptr) {
    // The end clip sits at the header's height, read after the text box was resized above, so a
    // longer message pushes it down.
    m_endClip->setXY(0.0f, m_headerClip != nullptr ? m_headerClip->getHeight() : 0.0f);
    addChild(m_endClip.get());
  }
  // The id is kept apart from m_entry, and setEntry does not change it, so the item stays tied to
  // its first entry's id; 0 without an entry.
  m_entryId = entry != nullptr ? entry->getId() : 0;
  // Runs the first refresh, so the row is drawn for the viewer before it is shown.
  setEntry(entry);
}

std::unique_ptr<VanticButton> StreamItem::makeButton(const char* faceName, const char* textId) {
  // Called only while m_endClip is set. A face missing from the clip gives a null button, which
  // every later use tolerates.
  MovieClip* face = m_endClip->getMovieClipByName(faceName);
  if (face == nullptr) return nullptr;
  auto button = std::make_unique<VanticButton>();
  button->setListener(this);
  // The face keeps its place: the button stays at the clip's origin.
  button->setMovieClip(face, true);
  if (textId != nullptr) button->setText(GUIHelpers::getText(textId));
  m_endClip->addChild(button.get());
  return button;
}

StreamItem::~StreamItem() {
  // Lets the panel close a donation menu tied to this item before the item's parts go.
  if (m_panel != nullptr) m_panel->closeDonateMenuFor(this);
  // The buttons and the bar go before the end clip that holds them, and the header goes last.
  m_acceptButton.reset();
  m_rejectButton.reset();
  m_donateButton.reset();
  m_progressBar.reset();
  m_endClip.reset();
  m_headerClip.reset();
}

bool StreamItem::canAnswerJoinRequests(AllianceUi& ui) {
  const OwnAllianceFacts own = ui.view().getOwnAlliance();
  return own.inAlliance && own.role != AllianceRole::kMember;
}

void StreamItem::setEntry(StreamEntry* entry) {
  m_entry = entry;
  // m_elapsed counts seconds since this copy of the entry arrived; update adds it to the entry's
  // own age.
  m_elapsed = 0.0f;
  refresh();
}

void StreamItem::refresh() {
  LogicClientAvatar* avatar = m_ui.view().getPlayerClientAvatar();
  // Without a viewer avatar or an entry, the row keeps its current state.
  if (avatar == nullptr || m_entry == nullptr) return;
  const LogicLong* me = avatar->getAvatarId();
  switch (m_entry->getStreamEntryType()) {
    case DonateStreamEntry::kType: {
      const auto* request = static_cast<const DonateStreamEntry*>(m_entry);
      // If the viewer can donate, only the button shows. Otherwise the reward and thanks show only
      // when the viewer has donated at least 1 housing space; for example, 3 puts "3" into
      // "<number>".
      if (request->canDonate(me, false)) {
        show(m_donateButton.get(), true);
        show(m_rewardText, false);
        show(m_thanksText, false);
      } else {
        show(m_donateButton.get(), false);
        const int32_t xp = request->getDonatedHousingSpace(me);
        show(m_rewardText, xp >= 1);
        show(m_thanksText, xp >= 1);
        if (xp >= 1) {
          if (m_rewardText != nullptr) {
            m_rewardText->setText(GUIHelpers::getText("TID_ALLIANCE_STREAM_REWARD")
                                      .replace("<number>", String::format("%i", xp)));
          }
          if (m_thanksText != nullptr) {
            m_thanksText->setText(GUIHelpers::getText("TID_ALLIANCE_STREAM_THANKS"));
          }
        }
      }
      // A capacity of 0 has no ratio: the bar shows full then (nothing more fits).
      const int32_t capacity = request->getCastleCapacity();
      // For example, 15 used of 20 gives 0.75.
      const float ratio = capacity > 0 ? static_cast<float>(request->getUsedCapacity()) /
                                             static_cast<float>(capacity)
                                       : 1.0f;
      if (m_progressBar != nullptr) m_progressBar->setProgress(ratio);
      break;
    }
    case JoinRequestAllianceStreamEntry::kType: {
      const auto* request = static_cast<const JoinRequestAllianceStreamEntry*>(m_entry);
      // A pending request keeps its buttons as the constructor set them.
      if (request->getState() == JoinRequestAllianceStreamEntry::kPending) break;
      if (m_endClip != nullptr) {
        if (TextField* field = m_endClip->getTextFieldByName("TID_ACCEPT_ALLIANCE_JOIN_REQUEST")) {
          // Without a responder name, the text is used as loaded.
          String text = GUIHelpers::getText(
              request->getState() == JoinRequestAllianceStreamEntry::kAccepted
                  ? "TID_ALLIANCE_ACCEPTED_BY"
                  : "TID_ALLIANCE_REJECTED_BY");
          if (request->getResponderName() != nullptr) {
            text = text.replace("<name>", *request->getResponderName());
          }
          field->setText(text);
        }
      }
      show(m_acceptButton.get(), false);
      show(m_rejectButton.get(), false);
      break;
    }
    default:
      break;
  }
}

void StreamItem::update(float dt) {
  if (m_entry != nullptr && m_entry->isRemoved()) {
    // The fade moves by dt, so fading in from 0 or out from 1 takes one second.
    m_fade = std::max(0.0f, m_fade - dt);
  } else {
    m_fade = std::min(1.0f, m_fade + dt);
  }
  setAlpha(m_fade);
  m_elapsed += dt;
  // The label is rewritten at most once per 60 seconds; the countdown starts at 0, so the first
  // update writes it.
  m_ageLabelCountdown -= dt;
  if (m_ageLabelCountdown < 0.0f) {
    // Age is the entry's age on arrival plus the seconds since then. For example, 130 + 5.5 gives
    // 135, rounded down to 120 seconds by the division; below 60 the label hides.
    const int32_t age = static_cast<int32_t>(
        static_cast<float>(m_entry != nullptr ? m_entry->getAgeSeconds() : 0) + m_elapsed);
    if (m_timeStampText != nullptr) {
      if (age < 60) {
        m_timeStampText->setVisible(false);
      } else {
        m_timeStampText->setVisible(true);
        m_timeStampText->setText(GUIHelpers::getText("TID_STREAM_ENTRY_AGE")
                                     .replace("<time>", TimeText::formatDuration(age / 60 * 60,
                                                                                 false)));
      }
    }
    m_ageLabelCountdown = 60.0f;
  }
}

bool StreamItem::isFadedOut() const {
  // The max clamp in update makes m_fade reach exactly 0, so this test can become true.
  return m_entry != nullptr && m_entry->isRemoved() && m_fade == 0.0f;
}

// On a donate entry any click toggles the menu, since the donate button is its only button. For a
// join request, role and pending state are checked again at click time.
void StreamItem::buttonClicked(CustomButton* button) {
  if (m_entry == nullptr) return;
  const LogicLong* me = m_ui.view().getPlayerId();
  const int32_t kind = m_entry->getStreamEntryType();
  if (kind == DonateStreamEntry::kType) {
    if (static_cast<const DonateStreamEntry*>(m_entry)->canDonate(me, false) &&
        m_panel != nullptr) {
      m_panel->toggleDonateMenu(this);
    }
  } else if (kind == JoinRequestAllianceStreamEntry::kType && canAnswerJoinRequests(m_ui) &&
             static_cast<const JoinRequestAllianceStreamEntry*>(m_entry)->getState() ==
                 JoinRequestAllianceStreamEntry::kPending) {
    auto* message = new RespondToAllianceJoinRequestMessage();
    message->setStreamEntryId(m_entry->getId());
    // Only the accept button accepts; any other button sends a rejection.
    message->setAccepted(button != nullptr && button == m_acceptButton.get());
    m_ui.sender().sendMessage(message);
  }
}

// --- StreamButton ---------------------------------------------------------------------------

StreamButton::~StreamButton() {
  m_trackedTouchId = -1;
  m_dragging = false;
}

bool StreamButton::touchBegan(const Touch& touch) {
  // Only the first touch is tracked; later touches still reach the button but never drag.
  if (m_trackedTouchId == -1) m_trackedTouchId = touch.id;
  return VanticButton::touchBegan(touch);
}

bool StreamButton::touchMoved(const Touch& touch) {
  if (touch.id == m_trackedTouchId) {
    const float dx = touch.x - touch.startX;
    // dx² > 100 means more than 10 points sideways, with vertical motion ignored; for example, dx
    // = -11 gives 121 and starts a drag. Once started, the drag lasts until the touch ends.
    if (!m_dragging && dx * dx > 100.0f) {
      m_dragging = true;
      m_panel.setDragging(true);
    }
    // The panel gets both the total offset since the start and this move's step.
    if (m_dragging) m_panel.drag(dx, touch.x - touch.prevX);
  }
  return DisplayObject::touchMoved(touch);
}

bool StreamButton::touchEnded(const Touch& touch) {
  if (touch.id == m_trackedTouchId) {
    m_trackedTouchId = -1;
    if (m_dragging) {
      m_panel.setDragging(false);
      m_dragging = false;
      // A drag's end is not handed to VanticButton::touchEnded; the touch is released and reported
      // as handled.
      Sprite::releaseTouch(touch.id);
      return true;
    }
  }
  return VanticButton::touchEnded(touch);
}

void StreamButton::releaseTouch(int32_t touchId) {
  // If the tracked touch is taken away mid-drag, the panel is told to stop dragging, so it does
  // not stay in that state.
  VanticButton::releaseTouch(touchId);
  if (touchId == m_trackedTouchId) {
    if (m_dragging) m_panel.setDragging(false);
    m_dragging = false;
    m_trackedTouchId = -1;
  }
}

void StreamButton::releaseAllTouches() {
  VanticButton::releaseAllTouches();
  m_trackedTouchId = -1;
  m_dragging = false;
}

void StreamButton::notifyClicked() {
  VanticButton::notifyClicked();
  // Each tap flips the panel between open and closed after the base class's click notification.
  m_panel.setOpen(!m_panel.isOpen());
}

}  // namespace ostrel
