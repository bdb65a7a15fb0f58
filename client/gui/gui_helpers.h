// GUIHelpers: the routines every window, screen and HUD piece uses: the text of a text id in
// the current language, the localisation of a clip's text fields by their instance names (a
// field named "TID_..." gets the text of that id), and clip fetching with the small-screen
// "iphone_" export variant. Clips fetched through getMovieClip arrive localised.
#pragma once

#include "common/ostrel/flash/rect.h"
#include "common/ostrel/string.h"

namespace ostrel {

class DisplayObject;
class LogicLocaleData;
class LogicResourceData;
class MovieClip;
class TextField;

class GUIHelpers {
 public:
  GUIHelpers() = delete;

  // The file of the game's interface art.
  static constexpr const char* kUiFile = "sc/ui.sc";

  // Makes the row the current language (null: none; texts are then the ids themselves).
  static void setLocale(const LogicLocaleData* locale);
  static const LogicLocaleData* getLocale();
  // The text of the id in the current language, from the localised string table; the id itself
  // without a language or a string table (an unknown id warns and gives the id).
  static String getText(const char* textId);
  static String getText(const String& textId) { return getText(textId.c_str()); }

  // Whether the screen counts as a large one (the game's start-up sets it; true until then, so
  // nothing is swapped or shrunk before the screen is known). On a small screen getMovieClip
  // prefers the "iphone_" variant of an export and windows shrink to fit the stage.
  static void setLargeScreen(bool large);
  static bool isLargeScreen();

  // Localises one text field by its instance name: a name of more than three bytes whose first
  // four are "TID_" gives the field the text of that id; any other name leaves the field.
  static void localizeTextField(TextField* field, const String& instanceName);
  // Localises every text field under the clip, children in index order; nested clips own the
  // names of their children, plain sprites pass their owner on.
  static void localizeChildren(MovieClip* clip);
  static void localizeChild(DisplayObject* child, MovieClip* owner);
  // A new clip (owned by the caller) of the export of a loaded asset file, localised: on a
  // small screen the export "iphone_<exportName>" when the file has one. Null when the file is
  // not loaded or has no such export (the resource manager reports it).
  static MovieClip* getMovieClip(const String& fileName, const String& exportName);

  // The clip's child of that name when it is a text field; otherwise null, with the warning
  // "<who>: no text field named <name>" (a child of another kind is never used as text).
  // Callers look a field up once and keep the answer, so a missing field warns once.
  static TextField* findTextField(const MovieClip* clip, const char* name, const char* who);
  // The same for a child movie clip.
  static MovieClip* findMovieClip(const MovieClip* clip, const char* name, const char* who);

  // The bounds of what the object draws in its own space (its matrix left out).
  static Rect ownBounds(DisplayObject* object);

  // Where a text field on the stage, visible and not empty, draws its text in stage units: its
  // box's height across the width of the text's first line as the field aligns it (a wide box
  // around a short name covers little). False (out untouched) for a hidden or empty field.
  static bool shownTextBounds(TextField* field, Rect* out);

  // A price's icon on a button's face: of the face's children "gold", "elixir" and "diamonds"
  // the one of the resource shows and the others hide (the premium currency shows the
  // diamond). Another resource, or none, leaves them as they are.
  static void showPriceIcon(MovieClip* face, const LogicResourceData* resource);
};

}  // namespace ostrel
