// BattleReportBox: "pop_up_window" (popup type 9) over the attack reports of one
// AttackReportListMessage: the title "TID_BATTLE_LOG_TITLE" and one "TID_BATTLE_LOG_ITEM" per
// report, its "<name>" and "<time>" (long form) filled in, an empty line between two. Each item
// is filled on its own before it is appended, so a name that holds "<time>" or "<name>" changes
// nothing else; a report without a name shows an empty name. Both buttons close it.
#pragma once

#include "client/gui/text_box_base.h"
#include "common/ostrel/logic_array_list.h"

namespace ostrel {

class AttackReportEntry;

class BattleReportBox : public TextBoxBase {
 public:
  // Takes the list and its reports (all freed before it returns).
  explicit BattleReportBox(LogicArrayList<AttackReportEntry*>* reports);

  void buttonClicked(CustomButton* button) override;
  int32_t getPopupType() const override { return kTypeBattleReportBox; }

  // The whole text of the reports; the list stays the caller's.
  static String reportText(const LogicArrayList<AttackReportEntry*>& reports);
};

}  // namespace ostrel
