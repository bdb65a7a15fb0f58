/*
 * Runs the single in-game HUD. The constructor makes six sprite layers, and the first init builds
 * the screen-edge clips, buttons and sub-HUDs from the UI file, then hangs the layers in the
 * context's root layer. Each update fades layers 0, 1 and 3 by game state, opens at most one
 * waiting window, drives the sub-HUDs and ends by placing messages, making or dropping the combat
 * HUD and applying the per-state visibility. Windows go through a PopupList bound to layer 3, and
 * self-opening ones wait in a queue until no window is listed.
 */
#include "client/hud/hud.h"

#include <algorithm>

#include "client/alliance/alliance_stream.h"
#include "client/alliance/donate_menu.h"
#include "client/gui/game_view.h"
#include "client/gui/text_box_base.h"
#include "client/gui/time_text.h"
#include "client/hud/battle_end_screen.h"
#include "client/hud/combat_hud.h"
#include "client/hud/game_object_menu.h"
#include "client/hud/hud_button.h"
#include "client/hud/hud_context.h"
#include "client/hud/hud_print.h"
#include "client/hud/mission_hud.h"
#include "client/hud/money_hud.h"
#include "client/hud/screen_darkening.h"
#include "client/hud/tutorial.h"
#include "client/hud/xp_hud.h"
#include "client/popups/name_popup.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/avatar/logic_npc_avatar.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_game_rules.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_worker_manager.h"

namespace ostrel {

namespace {

// The screen-edge clips by slot (slot 4 is never filled).
constexpr const char* kAnchorExports[HUD::kAnchorCount] = {
    "ui_top_left", "ui_top", "ui_top_right", "ui_bottom_left", nullptr, "ui_bottom_right"};

// Null-tolerant so the per-state visibility table can name buttons and clips whose instance names
// were missing at build time.
void show(DisplayObject* object, bool visible) {
  if (object != nullptr) object->setVisible(visible);
}

}  // namespace

// --- The instance -------------------------------------------------------------------------------

HUD::HUD(std::unique_ptr<HudContext> context)
    : m_context(context != nullptr ? std::move(context) : std::make_unique<HudContext>()) {
  // Every layer exists from construction on, so getLayer and the popup list's layer are valid
  // before init. update later turns interaction on only while the fade is exactly 1.
  for (auto& layer : m_layers) {
    layer = std::make_unique<Sprite>();
    layer->setOwnInteractive(true);
  }
  // The list keeps this raw pointer; the layer lives until the destructor's last loop, after
  // m_popups.clear().
  m_popups.setLayer(m_layers[kLayerPopups].get());
}

// The HUD is forgotten by the engine context first, and the life token expires next, so anything
// holding lifeToken() sees this HUD as gone before any part is torn down.
HUD::~HUD() {
  EngineContext::current().forget(this);
  m_life.reset();
  // The tutorial reads the popups and buttons: it goes before them.
  m_missionHUD.reset();
  // Parts first, then what holds them: every deleted display object leaves its parent, so no
  // layer or clip is left pointing at a freed child.
  m_popups.clear();
  // Windows still waiting were never shown; their unique_ptrs delete them here.
  m_waitingPopups.clear();
  m_combatHUD.reset();  // with its end screen in layer 3
  m_objectMenu.reset();
  m_screenDarkening.reset();
  m_hudPrint.reset();
  m_moneyHUD.reset();
  m_xpHUD.reset();
  m_workerButton.reset();
  m_shieldButton.reset();
  m_buttons.clear();
  m_hintClip.reset();
  m_visitClip.reset();
  for (auto& anchor : m_anchorClips) anchor.reset();
  // What others put in the layers (the alliance stream panel, the tutorial, windows added
  // directly) is only taken off.
  for (auto& layer : m_layers) {
    // Children that others put in the layer are taken off but not deleted. The layer then leaves
    // the root and is freed.
    layer->removeAllChildren();
    layer->removeFromParent();
    layer.reset();
  }
}

// Only a newly made HUD is registered and handed to the game log. When an instance already exists,
// the passed context is not moved and is destroyed as this function returns.
HUD* HUD::createInstance(std::unique_ptr<HudContext> context) {
  HUD* hud = getInstance();
  if (hud == nullptr) {
    hud = new HUD(std::move(context));
    EngineContext::current().adopt(hud);
    if (GameLogManager* gameLog = GameLogManager::getInstance()) gameLog->setHud(hud);
  }
  return hud;
}

// Taking the instance first makes getInstance answer null while the HUD is destroyed; the game log
// is unhooked before the delete.
void HUD::destroyInstance() {
  // Out of reach before it is destroyed.
  std::unique_ptr<HUD> hud = EngineContext::current().takeInstance<HUD>();
  if (GameLogManager* gameLog = GameLogManager::getInstance()) gameLog->setHud(nullptr);
  hud.reset();
}

HUD* HUD::getInstance() { return EngineContext::instance<HUD>(); }

void HUD::addResourcesToLoad(ResourceListener& listener) {
  listener.addFile(String(HudContext::kUiFile));
}

Sprite* HUD::getLayer(int32_t index) const {
  if (index < 0 || index >= kLayerCount) return nullptr;
  return m_layers[static_cast<size_t>(index)].get();
}

MovieClip* HUD::getAnchorClip(int32_t slot) const {
  if (slot < 0 || slot >= kAnchorCount) return nullptr;
  return m_anchorClips[static_cast<size_t>(slot)].get();
}

// A clip counts only if it and every ancestor are visible, and only if it overlaps [left, right]
// strictly. For example, bounds 100..300 with bottom 80 give 80 for [250, 400], but nothing for
// [300, 400], since 300 > 300 is false.
float HUD::getTopEdgeBottom(float left, float right) const {
  float bottom = 0.0f;
  for (MovieClip* clip : {m_topLeftClip, m_topClip, m_topRightClip, m_visitClip.get()}) {
    if (clip == nullptr) continue;
    // Shown: the clip and every parent up to the stage visible.
    bool shown = true;
    for (const DisplayObject* o = clip; o != nullptr; o = o->getParent()) {
      shown = shown && o->isVisible();
    }
    if (!shown) continue;
    Rect bounds;
    clip->getBounds(&bounds);
    if (bounds.right > left && bounds.left < right) bottom = std::max(bottom, bounds.bottom);
  }
  return bottom;
}

// With no HudPrint this answers false and leaves *out untouched.
bool HUD::getMessageBand(Rect* out) const {
  return m_hudPrint != nullptr && m_hudPrint->getShownBounds(out);
}

MovieClip* HUD::uiClip(const char* exportName) {
  return GameView::current().getMovieClip(HudContext::kUiFile, exportName, true);
}

// --- Building and entering ----------------------------------------------------------------------

void HUD::init() {
  // The build runs once, guarded by m_built; everything after it repeats on each entry.
  if (!m_built) build();

  setHintText(String());
  LogicLevel* level = GameView::current().getLevel();
  const LogicAvatar* owner = level != nullptr ? level->getHomeOwnerAvatar() : nullptr;
  if (owner != nullptr) {
    if (m_nameText != nullptr) {
      // A client avatar shows its name string and an NPC shows the text of its TID. Any other
      // avatar kind leaves the name text as it was.
      if (owner->isClientAvatar()) {
        const String* name = static_cast<const LogicClientAvatar*>(owner)->getName();
        m_nameText->setText(name != nullptr ? *name : String());
      } else if (owner->isNpcAvatar()) {
        const LogicNpcData* npc = static_cast<const LogicNpcAvatar*>(owner)->getNpcData();
        m_nameText->setText(npc != nullptr ? GameView::current().getText(npc->getTID().c_str())
                                           : String());
      }
    }
    if (m_expLevelText != nullptr) m_expLevelText->setNumber(owner->getExpLevel(), 0);
  }
  if (Sprite* root = m_context->getRootLayer()) {
    // The layers are appended in index order, 0 first, so each later layer is added after the one
    // below it.
    for (auto& layer : m_layers) root->addChild(layer.get());
  }
  // One darkening per entry: the previous one goes first.
  m_screenDarkening.reset();
  m_screenDarkening = std::make_unique<ScreenDarkening>(
      uiClip("darkener"), static_cast<float>(GameView::current().getStageWidth()),
      static_cast<float>(GameView::current().getStageHeight()), [this] { closePopups(); });
  m_layers[kLayerDarkening]->addChild(m_screenDarkening.get());
  // The alliance stream panel (the mode manager's) lies on layer 1; its items read the
  // player's state anew.
  if (AllianceStream* stream = AllianceStream::getInstance()) {
    // The panel is re-parented only when it is not already on layer 1. Index 0 puts it before the
    // effects already on that layer.
    if (stream->getParent() != m_layers[kLayerEffects].get()) {
      m_layers[kLayerEffects]->addChildAt(stream, 0);
    }
    stream->refreshItems();
  }
}

void HUD::build() {
  const int32_t width = GameView::current().getStageWidth();
  const int32_t height = GameView::current().getStageHeight();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);

  // The screen-edge clips.
  for (int32_t slot = 0; slot < kAnchorCount; ++slot) {
    // Slot 4 has no export and stays null; every later anchor loop skips null slots.
    if (kAnchorExports[slot] != nullptr) m_anchorClips[static_cast<size_t>(slot)].reset(uiClip(kAnchorExports[slot]));
  }
  // Non-owning aliases into m_anchorClips; the array owns the clips and the destructor resets
  // them.
  m_topLeftClip = m_anchorClips[0].get();
  m_topClip = m_anchorClips[1].get();
  m_topRightClip = m_anchorClips[2].get();
  if (m_topClip != nullptr) m_topClip->setPixelXY(w * 0.5f, 0.0f);
  if (m_topRightClip != nullptr) m_topRightClip->setXY(w, 0.0f);
  if (m_topLeftClip != nullptr) {
    m_topLeftClip->setXY(0.0f, 0.0f);
    // The experience corner starts hidden; updateVisibility decides its state on the first frame.
    m_topLeftClip->setVisible(false);
  }
  if (MovieClip* bottomLeft = m_anchorClips[3].get()) bottomLeft->setPixelXY(0.0f, h);
  if (MovieClip* bottomRight = m_anchorClips[5].get()) bottomRight->setPixelXY(w, h);

  // The opponent panel of attacks and visits.
  m_visitClip.reset(uiClip("ui_top_left_visit"));
  if (m_visitClip != nullptr) {
    m_layers[kLayerBase]->addChild(m_visitClip.get());
    m_visitClip->setVisible(false);
    m_availableLootClip = m_visitClip->getMovieClipByName("available_loot");
    m_scoreClip = m_visitClip->getMovieClipByName("score");
    m_playerNameClip = m_visitClip->getMovieClipByName("player_name");
    if (m_availableLootClip != nullptr) {
      m_lootGoldText = m_availableLootClip->getTextFieldByName("loot_gold");
      m_lootElixirText = m_availableLootClip->getTextFieldByName("loot_elixir");
    }
    if (m_scoreClip != nullptr) m_pointsText = m_scoreClip->getTextFieldByName("points");
    if (m_playerNameClip != nullptr) {
      m_expLevelText = m_playerNameClip->getTextFieldByName("xp_level");
      m_nameText = m_playerNameClip->getTextFieldByName("name");
    }
  }

  // The anchors are added to layer 0 after the visit clip, and their interaction is switched on
  // for the buttons placed in them.
  for (auto& anchor : m_anchorClips) {
    if (anchor == nullptr) continue;
    m_layers[kLayerBase]->addChild(anchor.get());
    anchor->setInteractive(true);
  }

  // The hint bar: the plain export, bottom centre.
  m_hintClip.reset(GameView::current().getMovieClip(HudContext::kUiFile, "hud_hint", false));
  if (m_hintClip != nullptr) {
    m_hintClip->setPixelXY(w * 0.5f, h);
    m_layers[kLayerBase]->addChild(m_hintClip.get());
    m_hintText = m_hintClip->getTextFieldByName("text");
  }

  // These buttons live in separate members, not in m_buttons. They need m_topClip, so they must
  // come after the anchors are assigned.
  m_shieldButton = attachHolderButton("shield", HUDButton::kShield, &m_shieldText);
  m_workerButton = attachHolderButton("worker", HUDButton::kBuilders, &m_workerText);

  // The counter clip is found only when the button's face is a MovieClip. The count from the
  // context is applied right after, since setBattleLogEntryCount needs that clip.
  m_battleLogButton = addButton("battle_log", new HUDButton(HUDButton::kBattleLog), true);
  if (m_battleLogButton != nullptr && m_battleLogButton->getFace() != nullptr &&
      m_battleLogButton->getFace()->isMovieClip()) {
    m_battleLogCounterClip = static_cast<MovieClip*>(m_battleLogButton->getFace())
                                 ->getMovieClipByName("number_of_entrys");
  }
  setBattleLogEntryCount(m_context->getNewLogEntryCount());

  m_shopButton = addButton("button_shop", new HUDButton(HUDButton::kShop), true);
  m_leaderboardsButton =
      addButton("button_leaderboards", new HUDButton(HUDButton::kLeaderboards), true);
  m_settingsButton = addButton("button_settings", new HUDButton(HUDButton::kSettings), true);
  m_homeButton = addButton("button_home", new HUDButton(HUDButton::kHome), true);
  m_fightButton = addButton("button_fight", new HUDButton(HUDButton::kFight), true);
  m_friendsButton = addButton("friends", new HUDButton(HUDButton::kFriends), true);

  // The factory lambda lets HudPrint make "hud_print" clips as it needs them. A 768-pixel-high
  // stage puts the line bottom at 768 * 0.3 = 230.4; placeMessages re-places it every frame.
  m_hudPrint = std::make_unique<HudPrint>(
      [] { return GameView::current().getMovieClip(HudContext::kUiFile, "hud_print", true); });
  m_hudPrint->setPixelXY(w * 0.5f, h * kMessagesHeightShare);
  m_layers[kLayerMessages]->addChild(m_hudPrint.get());

  // The object menu at the bottom centre.
  m_objectMenu = std::make_unique<GameObjectMenu>(m_context->createMenuSource(*this));
  // Integer halving happens before the float conversion: a 1025-wide stage gives x 512.
  // keepObjectMenuClearOfStream recomputes the x the same way.
  m_objectMenu->setXY(static_cast<float>(width / 2), h);
  m_layers[kLayerBase]->addChild(m_objectMenu.get());

  // Each counter is made only when its clip exists, and update checks both for null.
  if (m_topRightClip != nullptr) m_moneyHUD = std::make_unique<MoneyHUD>(m_topRightClip);
  if (MovieClip* xp = m_topLeftClip != nullptr ? m_topLeftClip->getMovieClipByName("xp") : nullptr) {
    m_xpHUD = std::make_unique<XpHUD>(xp, m_layers[kLayerEffects].get());
  }

  // Made last, after every button and layer exists; the destructor deletes it first, since the
  // tutorial reads the popups and buttons.
  m_missionHUD = std::make_unique<MissionHUD>(*this, m_context->createTutorialGame());

  m_built = true;
}

std::unique_ptr<HUDButton> HUD::attachHolderButton(const char* holderName, int32_t type,
                                                   TextField** text) {
  MovieClip* holder = m_topClip != nullptr ? m_topClip->getMovieClipByName(holderName) : nullptr;
  if (holder == nullptr) {
    Debugger::warning(String::format("HUD: Nothing was found with instance name: %s", holderName));
    return nullptr;
  }
  *text = holder->getTextFieldByName("Text");
  MovieClip* face = holder->getMovieClipByName("button");
  if (face == nullptr) {
    Debugger::warning(
        String::format("HUD: Nothing was found with instance name: %s.button", holderName));
    return nullptr;
  }
  auto button = std::make_unique<HUDButton>(type);
  button->setMovieClip(face, true);
  holder->addChild(button.get());
  return button;
}

HUDButton* HUD::addButton(const char* instanceName, HUDButton* button, bool useTemplate) {
  // Ownership is taken at once, so on every failure path the unique_ptr deletes the button. The
  // pointer answered points into m_buttons and stays valid when the vector grows, because it holds
  // unique_ptrs.
  std::unique_ptr<HUDButton> owned(button);
  if (owned == nullptr) return nullptr;
  // The anchors are searched in slot order, and the first one holding a child of that name takes
  // the button.
  for (auto& anchor : m_anchorClips) {
    if (anchor == nullptr || !anchor->isMovieClip()) continue;
    DisplayObject* child = anchor->getChildByName(instanceName);
    if (child == nullptr) continue;
    owned->setMovieClip(child, useTemplate);
    anchor->addChild(owned.get());
    m_buttons.push_back(std::move(owned));
    return m_buttons.back().get();
  }
  Debugger::warning(String::format("HUD: Nothing was found with instance name: %s", instanceName));
  return nullptr;
}

void HUD::detachLayers() {
  Sprite* root = m_context->getRootLayer();
  if (root == nullptr) return;
  for (auto& layer : m_layers) {
    // Only layers still under the root are removed; init adds them again on the next entry.
    if (layer->getParent() == root) root->removeChild(layer.get());
  }
}

// --- The frame ----------------------------------------------------------------------------------

void HUD::update(float dt) {
  LogicLevel* level = GameView::current().getLevel();
  const bool missionOpen = level != nullptr && level->hasOpenMission();
  // With no level the state is kStateNone and no mission counts as open. updateVisibility then
  // takes its home/defend branch, and the top clip's final state comes from that branch.
  const int32_t state = level != nullptr ? level->getState() : LogicGameMode::kStateNone;

  if (m_screenDarkening != nullptr) {
    Tutorial* tutorial = m_missionHUD != nullptr ? m_missionHUD->getTutorial() : nullptr;
    m_screenDarkening->update(dt, !m_popups.getPopups().empty() ||
                                      (tutorial != nullptr && tutorial->isDarkening()));
  }

  if (state == LogicGameMode::kStateDefend) {
    // At kFadeRate 3 a full fade takes a third of a second; dt 0.1 moves m_fade by 0.3. The clamps
    // keep it in [0, 1], so exactly 1 is reached.
    m_fade = std::max(0.0f, m_fade - kFadeRate * dt);
  } else {
    m_fade = std::min(1.0f, m_fade + kFadeRate * dt);
  }

  if (m_context->takeBriefingRequest()) {
    if (TextBoxBase* briefing = m_context->createBattleBriefingScreen()) {
      showPopupWhenFree(briefing);
    }
  }
  // At most one waiting window opens per frame, and only when none is listed. release() comes
  // before erase, so erasing does not delete it; ownership passes to showPopup.
  if (!m_waitingPopups.empty() && m_popups.getPopups().empty()) {
    TextBoxBase* next = m_waitingPopups.front().release();
    m_waitingPopups.erase(m_waitingPopups.begin());
    Debugger::doLog("[hud] the waiting window of type %d opens\n", next->getPopupType());
    showPopup(next, true, true);
  }

  // Layers 2, 4 and 5 (darkening, tutorial, messages) keep full alpha and input during a defence.
  for (int32_t index : {kLayerBase, kLayerEffects, kLayerPopups}) {
    Sprite* layer = m_layers[static_cast<size_t>(index)].get();
    layer->setAlpha(m_fade);
    layer->setOwnInteractive(m_fade == 1.0f);
  }

  if (m_missionHUD != nullptr) m_missionHUD->update(dt);
  if (m_hudPrint != nullptr) m_hudPrint->update(dt);
  if (m_moneyHUD != nullptr) m_moneyHUD->update(dt);
  if (m_xpHUD != nullptr) m_xpHUD->update(dt);

  // The top clip is hidden here outside home, but updateVisibility runs later in the same frame,
  // and its value wins in the defend and no-level cases.
  if (state == LogicGameMode::kStateHome) {
    updateHomeTexts();
    show(m_topClip, true);
  } else {
    show(m_topClip, false);
  }

  m_popups.update(dt);
  if (m_objectMenu != nullptr) m_objectMenu->update(dt);
  if (AllianceStream* stream = AllianceStream::getInstance()) {
    // The stream is updated here only while it sits on layer 1.
    if (stream->getParent() == m_layers[kLayerEffects].get()) stream->update(dt);
  }
  keepObjectMenuClearOfStream();
  // A combat HUD made by updateCombatHUD below gets its first update on the next frame.
  if (m_combatHUD != nullptr) m_combatHUD->update(dt);
  placeMessages();
  updateCombatHUD(state);
  updateVisibility(state, missionOpen);
}

void HUD::placeMessages() {
  if (m_hudPrint == nullptr) return;
  const float width = static_cast<float>(GameView::current().getStageWidth());
  float y = static_cast<float>(GameView::current().getStageHeight()) * kMessagesHeightShare;
  // Over the battle's end screen the lines end above its top edge, clear of its title.
  const BattleEndScreen* end = m_combatHUD != nullptr ? m_combatHUD->getEndScreen() : nullptr;
  // The lines may only move up. For example, 230.4 becomes 200 - kLineGap when the end screen's
  // rest top is 200.
  if (end != nullptr) y = std::min(y, end->getRestTop() - HudPrint::kLineGap);
  m_hudPrint->setPixelXY(width * 0.5f, y);
}

void HUD::keepObjectMenuClearOfStream() {
  if (m_objectMenu == nullptr) return;
  const int32_t width = GameView::current().getStageWidth();
  const auto centre = static_cast<float>(width / 2);
  float shift = 0.0f;
  AllianceStream* stream = AllianceStream::getInstance();
  Rect row;
  if (stream != nullptr && stream->getParent() == m_layers[kLayerEffects].get() &&
      stream->isVisible() && stream->getX() > 0.0f && m_objectMenu->getRowBounds(&row)) {
    // The sheet lies left of the panel's origin (its handle, beside it, is higher up).
    float sheetRight = 0.0f, y = 0.0f;
    stream->localToGlobal(0.0f, 0.0f, &sheetRight, &y);
    // Example: width 1024 gives centre 512. With row -150..150 and sheet right 400, wanted = 400 +
    // kGap - 362 = 38 + kGap and room = 1024 - 662 = 362, so the shift is the smaller of these. A
    // negative room gives 0.
    const float wanted = sheetRight + GameObjectMenu::kGap - (centre + row.left);
    const float room = static_cast<float>(width) - (centre + row.right);
    if (wanted > 0.0f) shift = std::min(wanted, std::max(0.0f, room));
  }
  // The shift is recomputed from the centre every frame, so the menu slides back once the panel is
  // hidden, off layer 1 or at x 0 or less.
  m_objectMenu->setX(centre + shift);
}

void HUD::updateHomeTexts() {
  LogicLevel* level = GameView::current().getLevel();
  const LogicGameMode* mode = level != nullptr ? level->getGameMode() : nullptr;
  if (mode != nullptr) {
    const int32_t seconds = mode->getRemainingStateSeconds();
    // The cached values start at -1, so the first frame always writes the texts; after that a text
    // is rewritten only when its number changes. Below 1 second the shield shows TID_SHIELD_NONE.
    if (seconds != m_shownShieldSeconds) {
      if (m_shieldText != nullptr) {
        m_shieldText->setText(seconds < 1 ? GameView::current().getText("TID_SHIELD_NONE")
                                          : TimeText::formatDuration(seconds, true));
      }
      m_shownShieldSeconds = seconds;
    }
  }
  if (level != nullptr) {
    const LogicWorkerManager* workers = level->getWorkerManager();
    const int32_t free = workers->getFreeWorkers();
    const int32_t total = workers->getTotalWorkers();
    if (free != m_shownFreeWorkers || total != m_shownTotalWorkers) {
      // For example, 2 free of 5 builders reads "2/5".
      if (m_workerText != nullptr) m_workerText->setText(String::format("%i/%i", free, total));
      m_shownFreeWorkers = free;
      m_shownTotalWorkers = total;
    }
  }
}

void HUD::updateCombatHUD(int32_t state) {
  if (state == LogicGameMode::kStateAttack) {
    // Made once on entering attack and kept through visit; any other state deletes it. Its end
    // screen goes to layer 3.
    if (m_combatHUD == nullptr) {
      m_combatHUD = std::make_unique<CombatHUD>(*m_context, m_layers[kLayerPopups].get());
      m_layers[kLayerBase]->addChild(m_combatHUD.get());
    }
  } else if (state != LogicGameMode::kStateVisit && m_combatHUD != nullptr) {
    m_combatHUD.reset();  // leaves layer 0 as it goes
  }
}

void HUD::updateVisibility(int32_t state, bool missionOpen) {
  DisplayObject* shop = m_shopButton;
  if (state == LogicGameMode::kStateVisit) {
    show(shop, false);
    show(m_battleLogButton, false);
    show(m_homeButton, true);
    show(m_fightButton, false);
    show(m_friendsButton, true);
    show(m_leaderboardsButton, true);
    show(m_settingsButton, true);
    show(m_topLeftClip, false);
    show(m_visitClip.get(), true);
    show(m_topClip, false);
    show(m_topRightClip, !missionOpen);
    show(m_playerNameClip, true);
  } else if (state == LogicGameMode::kStateAttack) {
    show(shop, false);
    show(m_battleLogButton, false);
    show(m_homeButton, false);
    show(m_fightButton, false);
    show(m_friendsButton, false);
    show(m_leaderboardsButton, false);
    show(m_settingsButton, false);
    show(m_topLeftClip, false);
    show(m_visitClip.get(), !missionOpen);
    show(m_topClip, false);
    show(m_topRightClip, true);
  } else {
    Tutorial* tutorial = m_missionHUD != nullptr ? m_missionHUD->getTutorial() : nullptr;
    bool rotate = false;
    // With a tutorial, the shop shows only while the tutorial's arrow points at it; the rotate
    // flag is not used here.
    show(shop, tutorial == nullptr || tutorial->getArrowTarget(&rotate) == shop);
    // The badge button also needs at least one log entry from the context.
    show(m_battleLogButton, !missionOpen && m_context->getLogEntryCount() >= 1);
    show(m_homeButton, false);
    show(m_fightButton, !missionOpen);
    show(m_friendsButton, !missionOpen);
    show(m_leaderboardsButton, !missionOpen);
    show(m_settingsButton, !missionOpen);
    show(m_topLeftClip, !missionOpen);
    show(m_visitClip.get(), false);
    show(m_topClip, !missionOpen);
    show(m_topRightClip, true);
  }
  if (state == LogicGameMode::kStateVisit || state == LogicGameMode::kStateAttack) {
    if (LogicLevel* level = GameView::current().getLevel()) updateVisitPanel(*level);
  }
}

void HUD::updateVisitPanel(const LogicLevel& level) {
  if (const LogicBattleLog* log = level.getBattleLog()) {
    if (m_lootGoldText != nullptr) {
      m_lootGoldText->setNumber(log->getRemainingLoot(LogicDataTables::getGoldData()), 0);
    }
    if (m_lootElixirText != nullptr) {
      m_lootElixirText->setNumber(log->getRemainingLoot(LogicDataTables::getElixirData()), 0);
    }
  }
  // The points are computed and the score clip's visibility set only once per HUD; this file never
  // clears m_pointsShown. A player-owned village visited by a non-client avatar shows 0.
  if (!m_pointsShown) {
    LogicAvatar* visitor = level.getVisitorAvatar();
    LogicAvatar* owner = level.getHomeOwnerAvatar();
    const bool ownerIsPlayer = owner != nullptr && owner->isClientAvatar();
    int32_t points = 0;
    if (ownerIsPlayer && visitor != nullptr && visitor->isClientAvatar()) {
      points = LogicGameRules::updateScores(static_cast<LogicClientAvatar*>(visitor),
                                            static_cast<LogicClientAvatar*>(owner), 3, true);
    }
    if (m_pointsText != nullptr) m_pointsText->setNumber(points, 0);
    m_pointsShown = true;
    show(m_scoreClip, ownerIsPlayer);
  }
  if (m_availableLootClip != nullptr) {
    // The loot panel fades out as the combat HUD's end fade rises: an end fade of 0.25 gives alpha
    // 0.75.
    m_availableLootClip->setAlpha(m_combatHUD != nullptr ? 1.0f - m_combatHUD->getEndFade() : 1.0f);
  }
}

// --- Popups -------------------------------------------------------------------------------------

void HUD::showPopupWhenFree(TextBoxBase* popup) {
  if (popup == nullptr) return;
  // A window opens at once only when nothing is listed and nothing waits, so a newcomer never
  // jumps ahead of older waiting windows.
  if (m_waitingPopups.empty() && m_popups.getPopups().empty()) {
    showPopup(popup, true, true);
    return;
  }
  Debugger::doLog("[hud] window of type %d waits for the open windows to close\n",
                  popup->getPopupType());
  m_waitingPopups.emplace_back(popup);
}

bool HUD::showPopup(TextBoxBase* popup, bool show, bool center) {
  if (popup == nullptr) return false;
  const std::vector<TextBoxBase*>& popups = m_popups.getPopups();
  // Closing answers false even when a listed window was closed. An unlisted window is left alone.
  const bool listed = std::find(popups.begin(), popups.end(), popup) != popups.end();
  if (!show) {
    // Only a listed window is closed: any other is not the HUD's.
    if (listed) popup->close();
    return false;
  }
  // Shown twice, the window would be listed twice and deleted twice.
  if (listed) return false;
  if (center) {
    PopupList::centre(popup, static_cast<float>(GameView::current().getStageWidth()),
                      static_cast<float>(GameView::current().getStageHeight()));
  }
  // The list is asked to show the window (true) without its own centring (false); centring is done
  // above when asked.
  return m_popups.showPopup(popup, true, false);
}

// Skips showPopup's duplicate check, centring and layer placement.
void HUD::addPopup(TextBoxBase* popup) { m_popups.addPopup(popup); }

bool HUD::isModalPopupOpen() const { return m_popups.isModalPopupOpen(); }

bool HUD::isInputBlocked() const {
  // The darkening blocks input even with no modal window, for example while the tutorial darkens.
  return isModalPopupOpen() ||
         (m_screenDarkening != nullptr && m_screenDarkening->isInteractive());
}

// This is also the darkening's tap callback. Beyond the windows, it closes the stream's inputs and
// asks the tutorial to refresh.
void HUD::closePopups() {
  m_popups.closePopups();
  if (AllianceStream* stream = AllianceStream::getInstance()) stream->closeInputs();
  if (Tutorial* tutorial = m_missionHUD != nullptr ? m_missionHUD->getTutorial() : nullptr) {
    tutorial->requestRefresh();
  }
}

void HUD::gameObjectRemoved(GameObject* object) {
  const std::vector<TextBoxBase*>& popups = m_popups.getPopups();
  // The loop is indexed and re-reads size() on each pass.
  for (size_t i = 0; i < popups.size(); ++i) popups[i]->gameObjectRemoved(object);
}

void HUD::closeQuestionOnBackground() {
  TextBoxBase* question = getQuestionPopUp();
  // Only a non-modal question is closed; a modal one stays open in the background.
  if (question != nullptr && !question->isModal()) question->close();
}

TextBoxBase* HUD::getOpenPopup(int32_t popupType) const { return m_popups.getOpenPopup(popupType); }

TextBoxBase* HUD::getAllianceMenu() const { return getOpenPopup(TextBoxBase::kTypeAllianceMenu); }
TextBoxBase* HUD::getFriendMenu() const { return getOpenPopup(TextBoxBase::kTypeFriendMenu); }
TextBoxBase* HUD::getUnitMenu() const { return getOpenPopup(TextBoxBase::kTypeUnitMenu); }
TextBoxBase* HUD::getShop() const { return getOpenPopup(TextBoxBase::kTypeShop); }
TextBoxBase* HUD::getGameObjectInfo() const {
  return getOpenPopup(TextBoxBase::kTypeGameObjectInfo);
}
TextBoxBase* HUD::getQuestionPopUp() const { return getOpenPopup(TextBoxBase::kTypeQuestionPopUp); }
TextBoxBase* HUD::getMapScreen() const { return getOpenPopup(TextBoxBase::kTypeMapScreen); }
TextBoxBase* HUD::getNamePopup() const { return getOpenPopup(TextBoxBase::kTypeNamePopup); }

void HUD::setNamePopupError(const char* textId) {
  // The cast answers null when no name window is open or the open one is not a NamePopup, and then
  // nothing changes.
  if (auto* popup = dynamic_cast<NamePopup*>(getNamePopup())) {
    popup->setErrorText(GameView::current().getText(textId));
  }
}

DonateMenu* HUD::getDonateMenu() const {
  return dynamic_cast<DonateMenu*>(getOpenPopup(TextBoxBase::kTypeDonateMenu));
}

// --- Messages, hint, battle-log counter ---------------------------------------------------------

void HUD::showMessage(const String& text, bool warning) {
  // Before build there is no HudPrint, so the text only goes to the debug log.
  if (m_hudPrint != nullptr) {
    m_hudPrint->addMessage(text, warning);
  } else {
    Debugger::doLog("[hud] %s: %s\n", warning ? "warning" : "message", text.c_str());
  }
}

void HUD::showLocalizedMessage(const String& textId, bool warning) {
  showMessage(GameView::current().getText(textId.c_str()), warning);
}

void HUD::setHintText(const String& text) {
  if (m_hintText == nullptr) return;
  m_hintText->setText(text);
  // An empty text hides the field, so init's empty hint leaves the bar without text.
  m_hintText->setVisible(text.length() > 0);
}

void HUD::setBattleLogEntryCount(int32_t count) {
  if (m_battleLogCounterClip == nullptr) return;
  // Zero or a negative count hides the badge. The number field is looked up again on each call.
  if (count > 0) {
    m_battleLogCounterClip->setVisible(true);
    if (TextField* number = m_battleLogCounterClip->getTextFieldByName("entry_number")) {
      number->setNumber(count, 0);
    }
  } else {
    m_battleLogCounterClip->setVisible(false);
  }
}

}  // namespace ostrel
