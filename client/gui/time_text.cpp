/*
 * Splits a second count into days, hours, minutes and seconds. It joins the parts that are kept,
 * each followed by its localised unit text and separated by spaces.
 */
#include "client/gui/time_text.h"

#include "client/gui/gui_helpers.h"

namespace ostrel {

namespace {

void appendPart(String& text, int32_t value, const char* unitId) {
  const String unit = GUIHelpers::getText(unitId);
  // The first part has no leading space; each later part starts with one.
  text = text.isEmpty() ? String::format("%i%s", value, unit.c_str())
                        : text + String::format(" %i%s", value, unit.c_str());
}

}  // namespace

String TimeText::formatDuration(int32_t seconds, bool shortForm) {
  const int32_t days = seconds / 86400;
  const int32_t hours = (seconds / 3600) % 24;
  int32_t minutes = (seconds / 60) % 60;
  int32_t secs = seconds % 60;
  String text;
  bool alwaysSeconds = false;
  // Example of the short form: 93784 s is 1 d 2 h 3 m 4 s. Days are non-zero, so minutes and
  // seconds are zeroed and only days and hours remain. 7384 s (2 h 3 m 4 s) keeps hours and
  // minutes.
  if (shortForm) {
    if (days == 0) {
      if (hours != 0) {
        secs = 0;
      } else {
        alwaysSeconds = true;
      }
    } else {
      minutes = 0;
      secs = 0;
      appendPart(text, days, "TID_TIME_DAYS");
    }
  } else if (days != 0) {
    appendPart(text, days, "TID_TIME_DAYS");
  }
  if (hours != 0) appendPart(text, hours, "TID_TIME_HOURS");
  if (minutes != 0) appendPart(text, minutes, "TID_TIME_MINS");
  // The text.isEmpty() test makes a zero duration show "0" seconds in the long form.
  if (alwaysSeconds || secs != 0 || text.isEmpty()) appendPart(text, secs, "TID_TIME_SECS");
  return text;
}

}  // namespace ostrel
