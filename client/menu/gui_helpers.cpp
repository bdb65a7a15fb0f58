#include "client/menu/gui_helpers.h"

#include "common/ostrel/logic_string_table.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

namespace {
// The game thread's current language (a row of the data tables, which outlive every text
// lookup of a game: the game object clears it before the tables go).
const LogicLocaleData* g_locale = nullptr;
}  // namespace

void GUIHelpers::setLocale(const LogicLocaleData* locale) { g_locale = locale; }

const LogicLocaleData* GUIHelpers::getLocale() { return g_locale; }

String GUIHelpers::getText(const char* textId) {
  const LogicStringTable* table = LogicStringTable::getInstance();
  if (g_locale == nullptr || table == nullptr) return String(textId);
  return table->getString(String(textId), g_locale->getTextColumnIndex());
}

}  // namespace ostrel
