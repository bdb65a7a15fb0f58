// GUIHelpers: the menus' text routines, as far as the game flow needs them: the current
// language and the text of a text id in it.
#pragma once

#include "common/ostrel/string.h"

namespace ostrel {

class LogicLocaleData;

class GUIHelpers {
 public:
  GUIHelpers() = delete;

  // Makes the row the current language (null: none; texts are then the ids themselves).
  static void setLocale(const LogicLocaleData* locale);
  static const LogicLocaleData* getLocale();
  // The text of the id in the current language, from the localised string table; the id itself
  // without a language or a string table (an unknown id warns and gives the id).
  static String getText(const char* textId);
  static String getText(const String& textId) { return getText(textId.c_str()); }
};

}  // namespace ostrel
