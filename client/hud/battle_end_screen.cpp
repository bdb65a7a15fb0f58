#include "client/hud/battle_end_screen.h"

#include "client/hud/hud_button.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_battle_log.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/level/logic_level.h"

namespace ostrel {

namespace {

void setNumber(MovieClip& clip, const char* name, int32_t value) {
  if (TextField* field = clip.getTextFieldByName(name)) field->setNumber(value, 0);
}

}  // namespace

BattleEndScreen::BattleEndScreen(MovieClip* clip, const LogicLevel& level, const String& homeText)
    : m_clip(clip) {
  if (m_clip == nullptr) return;
  const LogicBattleLog* log = level.getBattleLog();
  m_stars = log != nullptr ? log->getStars() : 0;
  if (log != nullptr) {
    if (TextField* damage = m_clip->getTextFieldByName("damage")) {
      damage->setText(String::format("%i%%", log->getDestructionPercentage()));
    }
    setNumber(*m_clip, "points", log->getAttackerScore());
    setNumber(*m_clip, "gold", log->getLootCount(LogicDataTables::getGoldData()));
    setNumber(*m_clip, "elixir", log->getLootCount(LogicDataTables::getElixirData()));
  }
  if (DisplayObject* hidden = m_clip->getChildByName(m_stars == 0 ? "TID_VICTORY" : "TID_DEFEAT")) {
    hidden->setVisible(false);
  }
  for (int32_t i = 1; i <= 3; ++i) {
    MovieClip* star = m_clip->getMovieClipByName(String::format("star%i", i).c_str());
    if (star == nullptr) continue;
    // A won star shows its last (filled) frame.
    star->gotoAndStop(i <= m_stars ? star->getTotalFrames() - 1 : 0);
  }
  // The home button takes touches only inside interactive parents.
  setInteractive(true);
  m_clip->setInteractive(true);
  addChild(m_clip.get());
  if (DisplayObject* face = m_clip->getChildByName("home_button")) {
    m_homeButton = std::make_unique<VanticButton>();
    m_homeButton->setMovieClip(face, true);
    m_homeButton->setText(homeText);
    m_homeButton->setListener(this);
    m_clip->addChild(m_homeButton.get());
  }
  update(0.0f);
}

BattleEndScreen::~BattleEndScreen() {
  if (m_homeButton != nullptr) m_homeButton->removeFromParent();
  if (m_clip != nullptr) m_clip->removeFromParent();
}

void BattleEndScreen::update(float /*dt*/) {}

void BattleEndScreen::buttonClicked(CustomButton* button) {
  if (button == m_homeButton.get()) HUDButton::goHome();
}

}  // namespace ostrel
