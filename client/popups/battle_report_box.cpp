/*
 * Shows attack reports as the text of one popup. The constructor takes over the list, reportText
 * builds the body from one localized item per report, and a title, a close button and a second
 * button are added. buttonClicked closes the window whichever button is pressed.
 */
#include "client/popups/battle_report_box.h"

#include "client/gui/gui_helpers.h"
#include "client/gui/time_text.h"
#include "common/ostrel/debugger.h"
#include "logic/message/home_messages.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

// Null entries are skipped. A blank-line gap follows an index whenever a later index exists, so
// three reports give two gaps.
String BattleReportBox::reportText(const LogicArrayList<AttackReportEntry*>& reports) {
  String text;
  const String item = GUIHelpers::getText("TID_BATTLE_LOG_ITEM");
  for (int32_t i = 0; i < reports.size(); ++i) {
    const AttackReportEntry* report = reports.get(i);
    if (report == nullptr) continue;
    const String* name = report->getName();
    // The time first: a name cannot bring a "<time>" of its own into the item.
    String filled = item.replace(String("<time>"), TimeText::formatDuration(report->getTime(), false))
                        .replace(String("<name>"), name != nullptr ? *name : String());
    text = text + filled;
    if (i + 1 < reports.size()) text = text + String("\n\n");
  }
  return text;
}

BattleReportBox::BattleReportBox(LogicArrayList<AttackReportEntry*>* reports)
    : TextBoxBase(String("sc/ui.sc"), String("pop_up_window"), false) {
  // The wrapper holds the list only while the constructor runs, so reportText is called here. A
  // null list gives an empty body and a logged count of 0.
  OwnedRecordList<AttackReportEntry> owned(reports);
  initCloseButton();
  addButton(String("button"));
  setText("title", GUIHelpers::getText("TID_BATTLE_LOG_TITLE"), false);
  setText("text", owned != nullptr ? reportText(*owned) : String(), true);
  Debugger::doLog("[hud] battle report box: %d report(s)\n", owned != nullptr ? owned->size() : 0);
}

void BattleReportBox::buttonClicked(CustomButton* /*button*/) { close(); }

}  // namespace ostrel
