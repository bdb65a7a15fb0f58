// BattleBriefingScreen: "you_have_been_attacked" (popup type 14), opened by the HUD when a whole
// stream arrived with a new battle report: rows for the four youngest new battle reports
// (attacker, level, how long ago) and the sum of the defender score of all new battle reports
// ("+N" above 0). Any button closes it; it leaves the entries' new flags alone.
#pragma once

#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"

namespace ostrel {

class AvatarStreamEntry;
class GameLogManager;
class MovieClip;

class BattleBriefingScreen : public TextBoxBase {
 public:
  static constexpr int32_t kMaxRows = 4;

  // From the manager (the running one when null).
  explicit BattleBriefingScreen(GameLogManager* manager = nullptr);
  ~BattleBriefingScreen() override;

  void buttonClicked(CustomButton* button) override;
  int32_t getPopupType() const override { return kTypeBattleBriefingScreen; }

  // The new battle reports of the manager that are listed, youngest first (equal ages keep
  // arrival order), at most four; `points` gets the sum over all new battle reports.
  static std::vector<AvatarStreamEntry*> selectEntries(const GameLogManager& manager,
                                                       int32_t& points);
  // "0" or a negative number as it is, "+N" above 0.
  static String pointsText(int32_t points);

  const std::vector<std::unique_ptr<MovieClip>>& getEntryClips() const { return m_entryClips; }

 private:
  std::vector<std::unique_ptr<MovieClip>> m_entryClips;
};

}  // namespace ostrel
