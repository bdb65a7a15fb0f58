// MoneyHUD: the resource counters of the HUD's "ui_top_right" clip. One row per row of the
// resources table whose "HudInstanceName" names a child of the clip: the amount ("text"), the
// storage cap ("max_amount") and a storage bar ("bar": frame 0 full, the last frame empty).
// When an amount changes the shown number counts to it over min(1 s, 0.06 s per unit) from
// the value shown at that moment, and the row clip plays its pulse (frame 1 back to 0). The
// premium currency shows the diamonds with no cap and no bar. The add-diamonds button
// ("add_diamonds_button", a HUD button of type 8) shows in the home state only.
//
// A storage cap of 0 (a village without storage) is warned about once per row and that bar is
// skipped, rather than ending the program.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/flash/blender.h"
#include "common/ostrel/string.h"

namespace ostrel {

class HUDButton;
class LogicDataTable;
class MovieClip;
class TextField;

class MoneyHUD {
 public:
  static constexpr int32_t kAddDiamondsButtonType = 8;
  static constexpr float kSecondsPerUnit = 0.06f;
  static constexpr float kMaxCountSeconds = 1.0f;

  // Drives the rows of `clip` (the HUD's, not owned); the level is the current
  // GameView's.
  explicit MoneyHUD(MovieClip* clip);
  ~MoneyHUD();
  MoneyHUD(const MoneyHUD&) = delete;
  MoneyHUD& operator=(const MoneyHUD&) = delete;

  void update(float dt);
  const String& getName() const { return m_name; }

  struct Row {
    MovieClip* clip = nullptr;
    MovieClip* bar = nullptr;
    TextField* text = nullptr;
    TextField* capText = nullptr;
    Blender counter;
    int32_t shownAmount = 0;
    int32_t shownCap = 0;
    bool capWarned = false;
  };
  const std::vector<Row>& getRows() const { return m_rows; }
  HUDButton* getAddDiamondsButton() const { return m_addDiamondsButton.get(); }

 private:
  MovieClip* m_clip;
  const LogicDataTable* m_resources;
  std::unique_ptr<HUDButton> m_addDiamondsButton;
  std::vector<Row> m_rows;
  String m_name;
};

}  // namespace ostrel
