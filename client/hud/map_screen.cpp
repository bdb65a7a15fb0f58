/*
 * Builds the single-player map window and keeps its texts and selection current. The constructor
 * places a scroll area holding the "map" clip where the window's "area" placeholder is, swaps the
 * two button faces for HUD buttons, and makes one hotspot per npcs row whose placeholder exists in
 * the map, then scrolls to and selects the deepest one. update rewrites the score, cost and star
 * texts each frame and clears the tap flag; touchEnded clears the selection unless a hotspot set
 * that flag since the last update.
 */
#include "client/hud/map_screen.h"

#include <cmath>

#include "client/gui/game_view.h"
#include "client/gui/gui_helpers.h"
#include "client/hud/hud_button.h"
#include "client/hud/map_hotspot.h"
#include "client/popups/action_env.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/scroll_area.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_globals.h"
#include "logic/data/logic_npc_data.h"

namespace ostrel {

namespace {}  // namespace

MapScreen::MapScreen() : TextBoxBase(String(GUIHelpers::kUiFile), String("map_bg"), false) {
  setInteractive(true);
  MovieClip* window = getMovieClip();
  // Without a window clip the constructor stops here: no texts, no map, no buttons and no
  // full-screen size are set.
  if (window == nullptr) return;
  m_starText = window->getTextFieldByName("star_amount");
  m_costText = window->getTextFieldByName("cost_amount");
  m_amountText = window->getTextFieldByName("amount");

  DisplayObject* area = window->getChildByName("area");
  if (area == nullptr) {
    // Without the place of the map there is nothing to scroll: the window shows no map.
    Debugger::warning("MapScreen: the window clip has no \"area\": no map is shown");
  } else {
    // The map clip is owned here, and the scroll area only shows it as content.
    m_mapClip.reset(GUIHelpers::getMovieClip(String(GUIHelpers::kUiFile), String("map")));
    if (m_mapClip != nullptr) m_mapClip->setInteractive(true);
    m_scrollArea = std::make_unique<ScrollArea>(area->getWidth(), area->getHeight());
    m_scrollArea->setXY(std::floor(area->getX()), std::floor(area->getY()));
    if (m_mapClip != nullptr) m_scrollArea->addContent(m_mapClip.get());
    m_scrollArea->setScrollHorizontal(false);
    m_scrollArea->setZoomEnabled(false);
    m_scrollArea->clipContent = true;
    m_scrollArea->setInteractive(true);
    // The scroll area is inserted at the placeholder's index in the window's child list, so it
    // takes that spot in the stacking order.
    window->addChildAt(m_scrollArea.get(), window->getChildIndex(area));
  }

  // Either button is null when its face is missing from the window clip.
  m_pvpButton = addHudButton("pvp_button", HUDButton::kMatchmaking);
  m_leaderboardButton = addHudButton("leaderboard", HUDButton::kLeaderboards);
  initCloseButton();

  // Full screen for the host's centring.
  if (const Stage* stage = Stage::getInstance()) {
    m_fullWidth = static_cast<float>(stage->getWidth());
    m_fullHeight = static_cast<float>(stage->getHeight());
  }

  // A null map clip also covers the window without "area", so the scroll area used below is never
  // null past this point.
  if (m_mapClip == nullptr) return;
  const LogicDataTable* npcs = LogicDataTables::getTable(LogicDataType::kNpc);
  MapHotspot* best = nullptr;
  int32_t bestDepth = -1;
  for (int32_t i = 0; npcs != nullptr && i < npcs->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicNpcData*>(npcs->getItemAt(i));
    // Rows without a map instance name get no hotspot, and countStars skips the same rows.
    if (row == nullptr || row->getMapInstanceName().isEmpty()) continue;
    DisplayObject* placeholder = m_mapClip->getChildByName(row->getMapInstanceName());
    if (placeholder == nullptr) {
      Debugger::warning(
          String::format("No map hotspot found (%s)", row->getMapInstanceName().c_str()));
      continue;
    }
    auto hotspot = std::make_unique<MapHotspot>(this, placeholder, row);
    // The map clip only shows the hotspot; the vector below owns it.
    m_mapClip->addChild(hotspot.get());
    // The comparison is strict, so on a tie the earlier row wins: depths 0, 2, 2, 1 pick the
    // second row. Because bestDepth starts at -1, a locked hotspot (depth 0) is still picked when
    // every village is locked.
    if (hotspot->getDepth() > bestDepth) {
      bestDepth = hotspot->getDepth();
      best = hotspot.get();
    }
    m_hotspots.push_back(std::move(hotspot));
  }
  if (best != nullptr) {
    // Horizontal scrolling is off, so only the y of the chosen hotspot matters here.
    m_scrollArea->getDragHandler().setPositionAndZoom(0.0f, best->getY(), 1.0f);
    selectHotspot(best);
  }
}

// Hotspots go before the map clip that displays them, and the map clip before the scroll area that
// shows it.
MapScreen::~MapScreen() {
  m_hotspots.clear();
  m_mapClip.reset();
  m_scrollArea.reset();
}

// Puts a HUD button in place of the window's child of that name, using that child as the button's
// face, and returns the button, or null with a warning when the child is missing.
HUDButton* MapScreen::addHudButton(const char* instanceName, int32_t type) {
  MovieClip* window = getMovieClip();
  MovieClip* face = window != nullptr ? window->getMovieClipByName(instanceName) : nullptr;
  if (face == nullptr) {
    Debugger::warning(String::format("MapScreen: no button named %s", instanceName));
    return nullptr;
  }
  auto* button = new HUDButton(type);
  window->replaceChild(face, button);
  // The face's matrix is reset once it has been swapped out, so the face draws at the button's
  // origin.
  face->getMatrix() = Matrix2x3();
  button->setMovieClip(face, true);
  // The HUD button acts by itself; the window only owns it through its button list.
  adoptButton(button);
  return button;
}

void MapScreen::selectHotspot(MapHotspot* hotspot) {
  // Adding a hotspot that is already a child moves it to the top, so the selected village is drawn
  // over its neighbours.
  if (hotspot != nullptr && m_mapClip != nullptr) m_mapClip->addChild(hotspot);
  for (auto& each : m_hotspots) each->setSelected(each.get() == hotspot);
}

MapHotspot* MapScreen::getSelectedHotspot() const {
  for (const auto& each : m_hotspots) {
    if (each->isSelected()) return each.get();
  }
  return nullptr;
}

// With four rows that have a map instance name and stars 3, 2, 0 and 0, earned is 5 and possible
// is 12. Without an avatar the result is 0 of 12.
void MapScreen::countStars(int32_t* earned, int32_t* possible) {
  *earned = 0;
  *possible = 0;
  const LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
  const LogicDataTable* npcs = LogicDataTables::getTable(LogicDataType::kNpc);
  for (int32_t i = 0; npcs != nullptr && i < npcs->getItemCount(); ++i) {
    const auto* row = static_cast<const LogicNpcData*>(npcs->getItemAt(i));
    if (row == nullptr || row->getMapInstanceName().isEmpty()) continue;
    if (avatar != nullptr) *earned += avatar->getNpcStars(row);
    *possible += 3;
  }
}

void MapScreen::update(float dt) {
  TextBoxBase::update(dt);
  if (m_scrollArea != nullptr) m_scrollArea->update(dt);
  // Cleared every frame, so a hotspot's tap protects the selection only until the next update.
  m_hotspotTapped = false;
  const LogicClientAvatar* avatar = GameView::current().getPlayerClientAvatar();
  if (m_amountText != nullptr && avatar != nullptr) m_amountText->setNumber(avatar->getScore(), 0);
  // The cost is looked up when the town hall's level changes: a level the table lacks is
  // reported once (and shows 0), not at every frame.
  if (m_costText != nullptr && avatar != nullptr &&
      (!m_costLevel || *m_costLevel != avatar->getTownHallLevel())) {
    // The optional is empty at first, so the first frame always looks the cost up. After that, a
    // town-hall level of 5 is looked up once and again only when the level changes.
    m_costLevel = avatar->getTownHallLevel();
    m_costText->setNumber(LogicDataTables::getGlobals()->getAttackCost(*m_costLevel), 0);
  }
  if (m_starText != nullptr) {
    int32_t earned = 0;
    int32_t possible = 0;
    // The stars are recounted over the whole table on every frame.
    countStars(&earned, &possible);
    m_starText->setText(String::format("%d/%d", earned, possible));
  }
}

void MapScreen::buttonClicked(CustomButton* button) {
  // Only the close button is handled here, because the HUD buttons act by themselves.
  if (button != nullptr && button == getCloseButton()) close();
}

bool MapScreen::touchEnded(const Touch& touch) {
  // A tap that a hotspot took this frame keeps its selection, whichever end arrives first.
  if (!m_hotspotTapped) selectHotspot(nullptr);
  return TextBoxBase::touchEnded(touch);
}

}  // namespace ostrel
