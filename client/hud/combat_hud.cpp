/*
 * Runs the battle HUD for a level: the timer with the end-battle button at the top, the
 * destruction and three stars at the bottom left, the unit bar and the next-match button at the
 * bottom, and, once the time is out, the end screen in a separate layer. The constructor builds
 * each part from the UI file and fills the unit bar. update is called each frame; it reads the
 * level's game mode and battle log, moves three fade values (next match, damage, end) and derives
 * every part's visibility, texts and tints from them. Selecting a unit makes the buildings of its
 * preferred target class blink. Each star won flies in as a big star before the small one fills.
 */
#include "client/hud/combat_hud.h"

#include <algorithm>
#include <cmath>

#include "client/gui/game_view.h"
#include "client/gui/time_text.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/hud_button.h"
#include "client/hud/hud_context.h"
#include "client/hud/unit_placement_item.h"
#include "client/popups/action_env.h"
#include "client/world/game_transition.h"
#include "client/world/building.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "common/ostrel/gui/selectable_button.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/command/logic_battle_commands.h"
#include "logic/command/logic_command_manager.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_level_data.h"
#include "logic/data/logic_small_data.h"
#include "logic/gameobject/logic_building.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

const LogicGameMode* gameModeOf(const LogicLevel* level) {
  return level != nullptr ? level->getGameMode() : nullptr;
}

// Missing globals count as a 0 s attack, so the preparation countdown then shows the whole
// remaining time.
int32_t attackLengthSeconds() {
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  return globals != nullptr ? globals->getAttackLengthSec() : 0;
}

// The price of the next match: what the logic takes when the next village loads (every matched
// load takes it, LogicLevel::loadingFinished), the globals' attack cost of the ATTACKER's
// town-hall level, as the map shows it. A level the table lacks (it comes from the server's
// avatar) costs nothing there, and shows 0 here (the globals' checked price reports it).
int32_t nextMatchCost(const LogicLevel* level) {
  const LogicAvatar* attacker = level != nullptr ? level->getVisitorAvatar() : nullptr;
  const LogicGlobals* globals = LogicDataTables::getGlobals();
  if (attacker == nullptr || globals == nullptr) return 0;
  return globals->getAttackCost(attacker->getTownHallLevel());
}

// Alpha and visibility of a faded part: visible while its alpha is above 0.
void fade(DisplayObject* object, float alpha) {
  if (object == nullptr) return;
  object->setAlpha(alpha);
  object->setVisible(alpha > 0.0f);
}

// Scales green and blue by the same factor: 0 leaves only red and 255 leaves the colours as they
// are, which the blinking timer uses.
void tint(DisplayObject* object, uint8_t greenBlue) {
  if (object == nullptr) return;
  object->getColorTransform().mulGreen = greenBlue;
  object->getColorTransform().mulBlue = greenBlue;
}

}  // namespace

// The next-match button: a matchmaking button (type 2) whose click searches only while the
// combat HUD allows a search from the battle (CombatHUD::canSearchNextMatch); any other click
// does nothing, so a tap on the fading button after a troop landed, or once the scouting time
// is over, never asks the server for a match.
class CombatHUD::NextMatchButton final : public HUDButton {
 public:
  // The HUD owns the button, so the reference outlives it.
  explicit NextMatchButton(const CombatHUD& combat) : HUDButton(kMatchmaking), m_combat(combat) {}

  void notifyClicked() override {
    if (!m_combat.canSearchNextMatch()) {
      Debugger::doLog("[hud] next match: no search, the battle has started\n");
      return;
    }
    // A transition other than idle means a request is already running, so a second click while it
    // runs sends nothing more.
    if (ActionEnv::get().getTransition() != GameTransition::kIdle) {
      Debugger::doLog("[hud] next match: a request is under way\n");
      return;
    }
    Debugger::doLog("[hud] next match: searching from the scouted village\n");
    // Only here does the base matchmaking click run.
    HUDButton::notifyClicked();
  }

 private:
  const CombatHUD& m_combat;
};

// Each call makes a new clip; the callers keep it in an owning member or hand it on.
MovieClip* CombatHUD::clip(const char* exportName) {
  return GameView::current().getMovieClip(HudContext::kUiFile, exportName, true);
}

CombatHUD::CombatHUD(HudContext& context, Sprite* endScreenLayer)
    : m_context(context), m_endScreenLayer(endScreenLayer) {
  // The stage size is read once, so the layout below does not follow a later change of stage size.
  m_width = GameView::current().getStageWidth();
  m_height = GameView::current().getStageHeight();
  const float w = static_cast<float>(m_width);
  const float h = static_cast<float>(m_height);

  // The timer: top centre.
  m_timeClip.reset(clip("attack_time"));
  if (m_timeClip != nullptr) {
    addChild(m_timeClip.get());
    m_timeText = m_timeClip->getTextFieldByName("time");
    m_timeTitleText = m_timeClip->getTextFieldByName("time_title");
    if (m_timeTitleText != nullptr) {
      m_timeTitleText->setText(GameView::current().getText("TID_BATTLE_START_TIME"));
    }
    m_timeClip->setPixelXY(w * 0.5f, 0.0f);
  }

  // The destruction and the stars: bottom left.
  m_damageClip.reset(clip("overall_damage"));
  if (m_damageClip != nullptr) {
    m_damageText = m_damageClip->getTextFieldByName("damage_text");
    for (int32_t i = 0; i < 3; ++i) {
      m_starClips[i] = m_damageClip->getMovieClipByName(String::format("star%i", i + 1).c_str());
      if (m_starClips[i] != nullptr) m_starClips[i]->gotoAndStop(0);
    }
    m_damageClip->setPixelXY(0.0f, h);
    addChild(m_damageClip.get());
  }

  // The unit bar: bottom centre, its scroll window over the menu's "item_area".
  m_attackMenuClip.reset(clip("attack_menu"));
  if (m_attackMenuClip != nullptr) {
    m_attackMenuClip->setInteractive(true);
    DisplayObject* area = m_attackMenuClip->getChildByName("item_area");
    // Without an "item_area" the scroll window falls back to half the stage wide and 80 high,
    // placed at the menu's origin.
    const float areaWidth = area != nullptr ? area->getWidth() : w * 0.5f;
    const float areaHeight = area != nullptr ? area->getHeight() : 80.0f;
    m_unitScroll = std::make_unique<ScrollArea>(areaWidth, areaHeight);
    // Content may draw outside the window, and it scrolls sideways only, aligned left.
    m_unitScroll->clipContent = false;
    m_unitScroll->setScrollVertical(false);
    m_unitScroll->setAlignFlags(DragHandler::kAlignLeft);
    if (area != nullptr) {
      m_unitScroll->setXY(std::trunc(area->getX()), std::trunc(area->getY()));
    }
    addChild(m_attackMenuClip.get());
    m_attackMenuClip->addChild(m_unitScroll.get());
    // m_width / 2 is integer division, so an odd stage width still gives a whole pixel: 1,125
    // gives 562.
    m_attackMenuClip->setPixelXY(static_cast<float>(m_width / 2), h);
  }
  setOwnInteractive(true);

  // The next-match button on the menu's "next_match" clip, a child of the combat HUD itself.
  if (m_attackMenuClip != nullptr) {
    if (MovieClip* face = m_attackMenuClip->getMovieClipByName("next_match")) {
      // The button is a child of the HUD, not of the menu, so its face's position is shifted by
      // the same half width and full height that place the menu.
      m_nextMatchButton = std::make_unique<NextMatchButton>(*this);
      m_nextMatchButton->setMovieClip(face, true);
      m_nextMatchCostText = face->getTextFieldByName("cost");
      if (m_nextMatchCostText != nullptr) {
        // The price is shown once, for the level that is loaded when the HUD is made.
        m_nextMatchCostText->setNumber(nextMatchCost(GameView::current().getLevel()), 0);
      }
      addChild(m_nextMatchButton.get());
      m_nextMatchButton->setXY(m_nextMatchButton->getX() + static_cast<float>(m_width / 2),
                               m_nextMatchButton->getY() + h);
    }
  }

  // The end-battle button on the timer's "end_battle" clip.
  if (m_timeClip != nullptr) {
    if (DisplayObject* face = m_timeClip->getChildByName("end_battle")) {
      m_endBattleButton = std::make_unique<VanticButton>();
      m_endBattleButton->setListener(this);
      m_endBattleButton->setMovieClip(face, true);
      m_endBattleButton->setXY(m_timeClip->getX(), m_timeClip->getY());
      addChild(m_endBattleButton.get());
    }
  }
  setEndBattleText("TID_END_BATTLE_BUTTON");

  refreshUnitBar();
}

CombatHUD::~CombatHUD() {
  // The end screen hangs in HUD layer 3; everything else is a child of this sprite or of its
  // panels. Each part detaches itself as it is deleted, children before their parents.
  m_endScreen.reset();
  m_startupClip.reset();
  m_unitItems.clear();
  m_unitButtonList.reset();
  m_unitScroll.reset();
  m_endBattleButton.reset();
  m_nextMatchButton.reset();
  m_damageClip.reset();
  m_attackMenuClip.reset();
  m_timeClip.reset();
  removeAllChildren();
}

void CombatHUD::setEndBattleText(const char* textId) {
  const String text = GameView::current().getText(textId);
  // Comparing first lets update call this every frame without setting the button's text again
  // unless it changed.
  if (text == m_endBattleText) return;
  m_endBattleText = text;
  if (m_endBattleButton != nullptr) m_endBattleButton->setText(text);
}

// Rebuilds the whole bar: the old items and selection list are dropped, and the bar always ends up
// with one item per character row plus one for the portal. Rows whose troop the player has come
// first in table order, the portal follows while held, then every empty place, so the filled slots
// sit together at the left.
void CombatHUD::refreshUnitBar() {
  if (m_unitScroll != nullptr) m_unitScroll->removeAllContent();
  m_unitItems.clear();
  m_unitButtonList = std::make_unique<SelectableButtonList>();

  const LogicLevel* level = GameView::current().getLevel();
  const LogicAvatar* player = level != nullptr ? level->getVisitorAvatar() : nullptr;
  const UnitPlacementItem::ClipSource clips = [this](const char* name) { return clip(name); };
  float x = 0.0f;
  bool selected = false;
  int32_t emptySlots = 0;
  // Items are laid edge to edge from x 0: widths of 80, 80 and 96 put them at 0, 80 and 160.
  auto place = [&](std::unique_ptr<UnitPlacementItem> item) {
    item->setX(x);
    item->setY(0.0f);
    if (m_unitScroll != nullptr) m_unitScroll->addContent(item.get());
    x += item->getWidth();
    m_unitItems.push_back(std::move(item));
  };
  auto use = [&](const LogicData* data) {
    auto item = std::make_unique<UnitPlacementItem>(data, m_unitButtonList.get(), level, clips);
    // Only the first unit with troops left is selected; if none has any, nothing is.
    if (item->getAvailableCount() > 0 && !selected) {
      m_unitButtonList->select(item.get());
      selected = true;
    }
    place(std::move(item));
  };

  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  const int32_t rows = characters != nullptr ? characters->getItemCount() : 0;
  for (int32_t i = 0; i < rows; ++i) {
    const auto* unit = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
    if (player != nullptr && player->getUnitCount(unit) > 0) {
      use(unit);
    } else {
      ++emptySlots;
    }
  }
  // The alliance portal, while castle troops are held.
  const LogicData* portal = LogicDataTables::getAlliancePortalByName(String("Portal"), nullptr);
  // The portal counts as held when any character row has alliance troops; without a player it is
  // never held.
  bool holdsCastleTroops = false;
  if (player != nullptr) {
    for (int32_t i = 0; i < rows && !holdsCastleTroops; ++i) {
      const auto* unit = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
      holdsCastleTroops = player->getAllianceUnitCount(unit) > 0;
    }
  }
  if (portal != nullptr && holdsCastleTroops) {
    use(portal);
  } else {
    ++emptySlots;
  }
  for (int32_t i = 0; i < emptySlots; ++i) {
    // Empty places get no data and no selection list.
    place(std::make_unique<UnitPlacementItem>(nullptr, nullptr, level, clips));
  }
  // The scroll bounds are recomputed after every item is placed, so scrolling covers the whole
  // row.
  if (m_unitScroll != nullptr) m_unitScroll->updateContentBounds();
}

// Sets the wait to its limit. Once the time is 0, the next frame pushes it past the limit and the
// frame after opens the end screen, instead of waiting the full delay.
void CombatHUD::attackEnded() { m_endScreenDelay = kEndScreenDelay; }

const LogicData* CombatHUD::getSelectedUnitData() const {
  if (m_unitButtonList == nullptr) return nullptr;
  const int32_t index = m_unitButtonList->getSelectedIndex();
  const auto& buttons = m_unitButtonList->getButtons();
  // A negative index means nothing is selected, and both out-of-range cases give null.
  if (index < 0 || index >= static_cast<int32_t>(buttons.size())) return nullptr;
  return static_cast<const UnitPlacementItem*>(buttons[static_cast<size_t>(index)])->getData();
}

int32_t CombatHUD::getSelectedUnitCount() const {
  if (m_unitButtonList == nullptr) return 0;
  const int32_t index = m_unitButtonList->getSelectedIndex();
  const auto& buttons = m_unitButtonList->getButtons();
  if (index < 0 || index >= static_cast<int32_t>(buttons.size())) return 0;
  return static_cast<const UnitPlacementItem*>(buttons[static_cast<size_t>(index)])
      ->getAvailableCount();
}

// Looks at every item, empty places included.
bool CombatHUD::hasAvailableUnits() const {
  return std::any_of(m_unitItems.begin(), m_unitItems.end(),
                     [](const auto& item) { return item->getAvailableCount() > 0; });
}

bool CombatHUD::isPreparation() const {
  const LogicGameMode* mode = gameModeOf(GameView::current().getLevel());
  return mode != nullptr && mode->isInAttackPreparationMode();
}

bool CombatHUD::canSearchNextMatch() const {
  // A hidden or fully faded button never searches, whatever the logic says.
  if (m_nextMatchButton == nullptr || !m_nextMatchButton->isVisible() ||
      m_nextMatchButton->getAlpha() <= 0.0f) {
    return false;
  }
  // What the button shows is read again from the logic, by the rule the server applies: a
  // troop placed since the last frame, or a scouting time run out, ends the search.
  const LogicGameMode* mode = gameModeOf(GameView::current().getLevel());
  return mode != nullptr && mode->canSearchNextMatch();
}

void CombatHUD::updateFades(float dt, bool preparation) {
  // Each fade moves kFadeRate per second and is clamped to [0, 1], so a full fade takes 1 /
  // kFadeRate seconds. The end screen wins over preparation. Once it exists, next match and damage
  // fade out and the end fade rises. In preparation only next match rises, and in battle only
  // damage does.
  const float d = kFadeRate * dt;
  if (m_endScreen != nullptr) {
    m_nextMatchAlpha -= d;
    m_damageAlpha -= d;
    m_endFade += d;
  } else if (preparation) {
    m_nextMatchAlpha += d;
    m_damageAlpha -= d;
    m_endFade -= d;
  } else {
    m_nextMatchAlpha -= d;
    m_damageAlpha += d;
    m_endFade -= d;
  }
  m_nextMatchAlpha = std::clamp(m_nextMatchAlpha, 0.0f, 1.0f);
  m_damageAlpha = std::clamp(m_damageAlpha, 0.0f, 1.0f);
  m_endFade = std::clamp(m_endFade, 0.0f, 1.0f);
}

void CombatHUD::update(float dt) {
  LogicLevel* level = GameView::current().getLevel();
  if (level == nullptr) return;
  const LogicGameMode* mode = level->getGameMode();
  const LogicAvatar* owner = level->getHomeOwnerAvatar();
  // The timer, the surrender text and the last-seconds blink apply only when the home owner is the
  // client's avatar.
  const bool clientDefender = owner != nullptr && owner->isClientAvatar();
  const bool preparation = mode != nullptr && mode->isInAttackPreparationMode();
  updateFades(dt, preparation);
  const int32_t remaining = mode != nullptr ? mode->getRemainingAttackSeconds() : 0;
  // running falls from 1 to 0 as the end screen fades in, and shown turns false once the end fade
  // reaches 1, hiding the running parts.
  const float running = 1.0f - m_endFade;
  const bool shown = m_endFade < 1.0f;

  // Visibility and alphas.
  if (m_nextMatchButton != nullptr) {
    // The next-match button shows for matched player attacks only; any other mode keeps it hidden,
    // whatever its alpha.
    if (mode != nullptr && mode->isMatchedPlayerAttack()) {
      fade(m_nextMatchButton.get(), m_nextMatchAlpha);
    } else {
      m_nextMatchButton->setVisible(false);
    }
  }
  fade(m_damageClip.get(), m_damageAlpha);
  auto showRunning = [&](DisplayObject* object, bool visible) {
    if (object == nullptr) return;
    object->setAlpha(running);
    object->setVisible(visible && shown);
  };
  if (clientDefender) {
    showRunning(m_timeText, true);
    showRunning(m_timeTitleText, true);
    showRunning(m_endBattleButton.get(), true);
  } else {
    if (m_timeText != nullptr) m_timeText->setVisible(false);
    if (m_timeTitleText != nullptr) m_timeTitleText->setVisible(false);
    // Otherwise the timer is hidden, and the end-battle button shows only while the level has no
    // open mission.
    showRunning(m_endBattleButton.get(), !level->hasOpenMission());
  }
  showRunning(m_attackMenuClip.get(), true);

  const int32_t attackLength = attackLengthSeconds();
  if (preparation) {
    // The countdown to the battle, with the "startup" clip over its last 3 s.
    if (m_startupClip == nullptr && remaining <= attackLength + 3) {
      m_startupClip.reset(clip("startup"));
      if (m_startupClip != nullptr) {
        m_startupClip->setPixelXY(static_cast<float>(m_width) * 0.5f,
                             static_cast<float>(m_height) * 0.5f);
        addChild(m_startupClip.get());
        m_startupClip->setLooping(false);
      }
    }
    if (m_timeText != nullptr) {
      m_timeText->setText(TimeText::formatDuration(remaining - attackLength, true));
    }
  } else {
    // The non-looping startup clip is deleted once it has played to its end after the battle
    // started.
    if (m_startupClip != nullptr && !m_startupClip->isPlaying()) m_startupClip.reset();
    const LogicBattleLog* log = level->getBattleLog();
    // Surrender replaces End battle only while troops are placed, no star is won, time is left and
    // the client's avatar owns the home.
    const bool surrender = log != nullptr && log->hasUnits() && log->getStars() == 0 &&
                           remaining >= 1 && clientDefender;
    setEndBattleText(surrender ? "TID_SURRENDER_BUTTON" : "TID_END_BATTLE_BUTTON");
    if (m_timeTitleText != nullptr) {
      m_timeTitleText->setText(GameView::current().getText("TID_BATTLE_TIME_TITLE"));
    }
    if (m_timeText != nullptr) m_timeText->setText(TimeText::formatDuration(remaining, true));
  }

  if (remaining == 0 && m_endScreen == nullptr) {
    // Battle over: the end screen once more than 2 s have passed.
    if (m_endScreenDelay <= kEndScreenDelay) {
      m_endScreenDelay += dt;
    } else {
      m_endScreen = std::make_unique<BattleEndScreen>(
          clip(BattleEndScreen::kExport), *level, GameView::current().getText("TID_RETURN_HOME"),
          [this](const char* exportName) { return clip(exportName); });
      m_endScreen->setPixelXY(static_cast<float>(m_width) * 0.5f, static_cast<float>(m_height) * 0.5f);
      if (m_endScreenLayer != nullptr) m_endScreenLayer->addChild(m_endScreen.get());
      const LogicBattleLog* result = level->getBattleLog();
      Debugger::doLog("[hud] battle end screen: %d stars, %d%%\n",
                      result != nullptr ? result->getStars() : 0,
                      result != nullptr ? result->getDestructionPercentage() : 0);
    }
  } else if (remaining >= 1 && remaining <= kBlinkSeconds && clientDefender) {
    // The last 30 s: red on even seconds, normal on odd ones.
    if (m_timeText != nullptr) m_timeText->setVisible(true);
    // Odd seconds keep the colour and even ones drop green and blue: 29 s is normal and 28 s red.
    const uint8_t greenBlue = remaining % 2 != 0 ? 255 : 0;
    tint(m_timeText, greenBlue);
    tint(m_timeTitleText, greenBlue);
  }

  // The timer's background (when its art has one) shows with the time text.
  if (m_timeClip != nullptr && m_timeText != nullptr) {
    if (DisplayObject* background = m_timeClip->getChildByName("bg")) {
      background->setAlpha(m_timeText->getAlpha());
      background->setVisible(m_timeText->isVisible());
    }
  }

  if (m_unitScroll != nullptr) m_unitScroll->update(dt);
  if (m_endScreen != nullptr) m_endScreen->update(dt);
  for (const auto& item : m_unitItems) item->update(dt);

  // The troop whose preferred targets are highlighted: refreshed when the selection or the
  // availability of its troops changes.
  const int32_t count = getSelectedUnitCount();
  const LogicData* data = getSelectedUnitData();
  // A change of count among positive values, such as 5 to 4, refreshes nothing; only a new unit or
  // a switch between none and some does.
  if (data != m_highlightData || (m_highlightCount == 0 && count > 0) ||
      (m_highlightCount >= 1 && count == 0)) {
    m_highlightData = data;
    m_highlightCount = count;
    refreshTargetHighlights();
  }

  // Stars: one at a time, 1.6 s apart.
  if (const LogicBattleLog* log = level->getBattleLog()) {
    // Awards at most one star per interval: if the log jumps from 0 to 3 stars, stars 1, 2 and 3
    // come on three separate intervals.
    const int32_t target = std::min(log->getStars(), m_starsShown + 1);
    if (target > m_starsShown && m_starDelay <= 0.0f) {
      awardStar(target);
      m_starsShown += 1;
      m_starDelay = kStarInterval;
    }
  }
  if (m_starDelay > 0.0f) {
    m_starDelay -= dt;
    // The delay both spaces the awards and times the fill: when it runs out, the small clip of the
    // last awarded star plays from frame 1 to its end.
    if (m_starDelay <= 0.0f && m_starsShown >= 1) {
      // The small star fills as the flying one arrives.
      if (MovieClip* star = m_starClips[m_starsShown - 1]) {
        star->gotoAndPlayUntil(1, star->getTotalFrames() - 1);
      }
    }
  }
  if (const LogicBattleLog* log = level->getBattleLog()) {
    if (m_damageText != nullptr) {
      m_damageText->setText(String::format("%i%%", log->getDestructionPercentage()));
    }
  }
}

void CombatHUD::refreshTargetHighlights() {
  const LogicBuildingClassData* preferred = nullptr;
  // Only characters have a preferred target; the portal or no selection leaves preferred null,
  // which turns every building off.
  if (m_highlightData != nullptr && m_highlightData->getDataType() == LogicDataType::kCharacter) {
    preferred =
        static_cast<const LogicCharacterData*>(m_highlightData)->getPreferedTargetBuilding();
  }
  LogicLevel* level = GameView::current().getLevel();
  LogicGameObjectManager* objects = level != nullptr ? level->getGameObjectManager() : nullptr;
  if (objects == nullptr) return;
  // Buildings and walls: the client world's view of each is its logic object's listener.
  const LogicArrayList<LogicGameObject*>& buildings =
      objects->getGameObjects(LogicGameObject::kTypeBuilding);
  int32_t blinking = 0;
  for (int32_t i = 0; i < buildings.size(); ++i) {
    auto* logic = static_cast<LogicBuilding*>(buildings.get(i));
    auto* building = dynamic_cast<Building*>(logic->getListener());
    // Objects whose listener is no Building view are skipped and left untouched.
    if (building == nullptr) continue;
    const LogicBuildingData* data = logic->getBuildingData();
    // Every building is set each time, so those of an earlier selection stop blinking; a unit with
    // no troops left highlights nothing.
    const bool on = m_highlightCount >= 1 && preferred != nullptr && data != nullptr &&
                    data->getBuildingClass() == preferred;
    building->setBlinking(on);
    if (on) ++blinking;
  }
  Debugger::doLog("[hud] target highlights of %s: %d buildings\n",
                  m_highlightData != nullptr ? m_highlightData->getName().c_str() : "none",
                  blinking);
}

void CombatHUD::awardStar(int32_t star) {
  MovieClip* big = GameView::current().getMovieClip(HudContext::kUiFile, "star_big", false);
  MovieClip* small = m_starClips[star - 1];
  if (big == nullptr) return;
  if (TextField* text = big->getTextFieldByName("text")) {
    text->setText(GameView::current().getText(String::format("TID_STAR%i", star).c_str()));
  }
  // Without a small star the big one flies to the screen centre at full size.
  float endScale = 1.0f;
  float toX = static_cast<float>(m_width / 2);
  float toY = static_cast<float>(m_height / 2);
  if (small != nullptr) {
    Rect target;
    small->getBounds(&target);
    toX = (target.left + target.right) * 0.5f;
    toY = (target.top + target.bottom) * 0.5f;
    if (DisplayObject* icon = big->getChildByName("icon")) {
      Rect iconBounds;
      icon->getBounds(big, &iconBounds);
      // endScale shrinks the big star until its icon matches the small star's width: a small star
      // 30 wide and an icon 120 wide give 0.25.
      if (iconBounds.getWidth() > 0.0f) endScale = target.getWidth() / iconBounds.getWidth();
    }
  }
  // The flight starts at the screen centre at scale 1.
  m_context.flyCollectedItem(big, static_cast<float>(m_width / 2), static_cast<float>(m_height / 2),
                             toX, toY, kStarFlightDelay, kStarFlightTime, 1.0f, endScale);
}

void CombatHUD::buttonClicked(CustomButton* button) {
  if (button == nullptr || button != m_endBattleButton.get()) return;
  const LogicLevel* level = GameView::current().getLevel();
  const LogicBattleLog* log = level != nullptr ? level->getBattleLog() : nullptr;
  // With troops placed, the battle is ended through the logic's command queue instead of by
  // leaving; a missing command manager leaves the click without effect.
  if (log != nullptr && log->hasUnits()) {
    if (LogicCommandManager* commands = m_context.getCommandManager()) {
      commands->addCommand(new LogicEndCombatCommand());
    }
    return;
  }
  // No troop placed: home without a battle.
  HUDButton::goHome();
}

bool CombatHUD::touchBegan(const Touch& touch) {
  // Returns true whatever the base reports, so the HUD claims each touch it receives.
  Sprite::touchBegan(touch);
  return true;
}

bool CombatHUD::touchEnded(const Touch& touch) {
  Sprite::touchEnded(touch);
  return true;
}

}  // namespace ostrel
