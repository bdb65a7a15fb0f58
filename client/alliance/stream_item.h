// StreamItem: one entry of the alliance stream (chat line, troop request, join request) as a
// header clip (sender, role, level, text) over the end clip of its kind, which fades in when
// made and out once its entry is marked removed. A troop request shows its capacity bar, a
// donate button (which asks the panel for the donation menu) and the player's reward; a join
// request shows accept and reject buttons to leaders and elders until it is answered.
// StreamButton: the panel's handle; a tap toggles the panel, a sideways drag of more than 10
// points pulls it.
#pragma once

#include <cstdint>
#include <memory>

#include "client/gui/vantic_button.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/gui/custom_button.h"
#include "common/ostrel/string.h"

namespace ostrel {

class AllianceStream;
class AllianceUi;
class MovieClip;
class ProgressBar;
class StreamEntry;
class TextField;

class StreamItem : public Sprite, public IButtonListener {
 public:
  // Shows `entry` (not owned); `panel` is the panel that holds it (not owned, may be null).
  StreamItem(StreamEntry* entry, AllianceStream* panel, AllianceUi& ui);
  ~StreamItem() override;

  // A newer copy of the entry (same id): shown from now on (not owned).
  void setEntry(StreamEntry* entry);
  void refresh();
  void update(float dt);
  // The entry is marked removed and the item has faded out.
  bool isFadedOut() const;

  void buttonClicked(CustomButton* button) override;
  const String& getName() override { return m_trackingName; }

  StreamEntry* getEntry() const { return m_entry; }
  int32_t getEntryId() const { return m_entryId; }
  float getFade() const { return m_fade; }
  VanticButton* getDonateButton() const { return m_donateButton.get(); }
  VanticButton* getAcceptButton() const { return m_acceptButton.get(); }
  VanticButton* getRejectButton() const { return m_rejectButton.get(); }
  TextField* getTimeStampText() const { return m_timeStampText; }
  TextField* getRewardText() const { return m_rewardText; }
  TextField* getThanksText() const { return m_thanksText; }
  ProgressBar* getProgressBar() const { return m_progressBar.get(); }
  MovieClip* getHeaderClip() const { return m_headerClip.get(); }
  MovieClip* getEndClip() const { return m_endClip.get(); }

  // Leaders and elders (any role but member 1) answer join requests.
  static bool canAnswerJoinRequests(AllianceUi& ui);

 private:
  std::unique_ptr<VanticButton> makeButton(const char* faceName, const char* textId);

  AllianceStream* m_panel;
  AllianceUi& m_ui;
  std::unique_ptr<MovieClip> m_headerClip;
  std::unique_ptr<MovieClip> m_endClip;
  std::unique_ptr<ProgressBar> m_progressBar;
  std::unique_ptr<VanticButton> m_donateButton;
  std::unique_ptr<VanticButton> m_acceptButton;
  std::unique_ptr<VanticButton> m_rejectButton;
  int32_t m_entryId = 0;
  TextField* m_thanksText = nullptr;
  TextField* m_rewardText = nullptr;
  TextField* m_timeStampText = nullptr;
  float m_elapsed = 0.0f;
  float m_ageLabelCountdown = 0.0f;
  StreamEntry* m_entry = nullptr;
  String m_trackingName;
  float m_fade = 0.0f;
};

class StreamButton : public VanticButton {
 public:
  explicit StreamButton(AllianceStream& panel) : m_panel(panel) {}
  ~StreamButton() override;

  bool touchBegan(const Touch& touch) override;
  bool touchMoved(const Touch& touch) override;
  bool touchEnded(const Touch& touch) override;
  void releaseTouch(int32_t touchId) override;
  void releaseAllTouches() override;
  void notifyClicked() override;

  bool isDragging() const { return m_dragging; }

 private:
  AllianceStream& m_panel;
  int32_t m_trackedTouchId = -1;
  bool m_dragging = false;
};

}  // namespace ostrel
