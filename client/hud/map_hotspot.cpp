/*
 * Shows one NPC's spot on the map screen. The constructor takes the placeholder's position,
 * rounded down, hides the placeholder and builds the first face. refresh replaces the face: a
 * locked face when there is no NPC data or the NPC is not unlocked, otherwise an active or
 * inactive face chosen by selection. That face carries star clips and, when selected, an attack
 * button wrapped around the face's button clip. A tap on an unlocked spot flags the map screen and
 * selects this spot. The attack button's click checks shutdown, game mode, transition and troops
 * before it sends an attack message.
 */
#include "client/hud/map_hotspot.h"

#include <cmath>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/gui/ui_actions.h"
#include "client/hud/map_screen.h"
#include "client/popups/action_env.h"
#include "client/world/game_transition.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_npc_data.h"
#include "logic/message/home_messages.h"

namespace ostrel {

MapHotspot::MapHotspot(MapScreen* mapScreen, DisplayObject* placeholder,
                       const LogicNpcData* npcData)
    : m_npcData(npcData), m_mapScreen(mapScreen), m_trackingName(kTrackingName) {
  if (placeholder != nullptr) {
    // Rounding down keeps the hotspot on whole pixels.
    setXY(std::floor(placeholder->getX()), std::floor(placeholder->getY()));
    placeholder->setVisible(false);
  }
  refresh();
}

MapHotspot::~MapHotspot() {
  // The faces leave this sprite as they go.
  m_attackButton.reset();
  m_stateClip.reset();
  m_retiredButton.reset();
  m_retiredClip.reset();
}

// The replaced face and its button are kept until the next refresh or the destructor, so neither
// is deleted during the refresh that replaces them.
void MapHotspot::retireFace() {
  // The button first: it sits in its face's timeline.
  m_retiredButton.reset();
  m_retiredClip.reset();
  // The button stays inside its face; only the face leaves the hotspot.
  if (m_stateClip != nullptr) removeChild(m_stateClip.get());
  m_retiredButton = std::move(m_attackButton);
  m_retiredClip = std::move(m_stateClip);
}

void MapHotspot::refresh() {
  retireFace();
  const LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
  // A null avatar is passed on to isUnlocked as it is.
  if (m_npcData != nullptr && m_npcData->isUnlocked(avatar)) {
    m_stateClip.reset(GUIHelpers::getMovieClip(String("sc/ui.sc"),
                                               String(m_selected ? "active_hotspot"
                                                                 : "inactive_hotspot")));
    // Without an avatar the star count is 0, so every star is hidden.
    const int32_t stars = avatar != nullptr ? avatar->getNpcStars(m_npcData) : 0;
    if (m_stateClip != nullptr) {
      if (m_selected) {
        // The button takes the face's place in the state clip, as a container's buttons do.
        if (MovieClip* face = m_stateClip->getMovieClipByName("npc_attack_button")) {
          m_attackButton = std::make_unique<VanticButton>();
          m_attackButton->setListener(this);
          m_stateClip->replaceChild(face, m_attackButton.get());
          // The face's own matrix is cleared so that, now inside the button, it sits at the
          // button's origin.
          face->getMatrix() = Matrix2x3();
          m_attackButton->setMovieClip(face, true);
        }
      }
      // For example, with 2 stars, star1 and star2 stop on frame 0 and star3 on frame 1. With 0
      // stars all three are hidden.
      for (int32_t i = 1; i <= 3; ++i) {
        MovieClip* star =
            m_stateClip->getMovieClipByName(String::format("star%i", i).c_str());
        if (star == nullptr) continue;
        if (stars == 0) {
          star->setVisible(false);
        } else {
          star->gotoAndStop(i <= stars ? 0 : 1);
        }
      }
    }
    // m_locked controls both tap handling and getDepth.
    m_locked = false;
  } else {
    m_stateClip.reset(GUIHelpers::getMovieClip(String("sc/ui.sc"), String("locked_hotspot")));
    m_locked = true;
  }
  // Without a face nothing is added, but m_locked still records the NPC's state.
  if (m_stateClip == nullptr) return;
  if (TextField* name = m_stateClip->getTextFieldByName("npc_name")) {
    name->setText(m_npcData != nullptr ? GameView::current().getText(m_npcData->getTID().c_str())
                                       : String());
  }
  m_stateClip->setInteractive(true);
  addChild(m_stateClip.get());
}

void MapHotspot::setSelected(bool selected) {
  m_selected = selected;
  refresh();
}

int32_t MapHotspot::getDepth() const {
  // An unlocked NPC at dependency depth 0 gives 1, which keeps it apart from locked or data-less
  // spots at 0.
  if (m_locked || m_npcData == nullptr) return 0;
  return m_npcData->getDependencyDepth() + 1;
}

void MapHotspot::notifyClicked() {
  if (m_locked || m_mapScreen == nullptr) return;
  // The tap flag is set before the selection runs.
  m_mapScreen->m_hotspotTapped = true;
  m_mapScreen->selectHotspot(this);
}

void MapHotspot::buttonClicked(CustomButton* button) {
  // Clicks from a retired button, or from any other button, are ignored.
  if (button == nullptr || button != m_attackButton.get()) return;
  ActionEnv& env = ActionEnv::get();
  GameView& view = GameView::current();
  if (env.isShutdownStarted()) {
    env.showMessage(view.getText("TID_SHUTDOWN_ATTACK_DISABLED"), true);
    return;
  }
  // With no game mode, or a transition already under way, the tap is ignored without a message.
  if (!env.hasGameMode() || env.getTransition() != GameTransition::kIdle) return;
  LogicClientAvatar* avatar = view.getPlayerClientAvatar();
  // Unlike HUDButton::attack, a null avatar is refused here too.
  if (avatar == nullptr || avatar->getUnitsTotalCount() == 0) {
    env.sendEvent("Game", "Battle", "Attack_npc", "no_troops");
    env.showLocalizedMessage("TID_NO_TROOPS", true);
    return;
  }
  // The transition is set before the message is sent, so a second tap stops at the idle check and
  // cannot send a second attack.
  env.setTransition(GameTransition::kAttack);
  env.sendEvent("Game", "Battle", "Attack_npc", "pressed");
  auto* message = new AttackNpcMessage();
  message->setNpcData(m_npcData);
  env.messages().sendMessage(message);
}

}  // namespace ostrel
