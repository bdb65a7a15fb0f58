/*
 * Holds two thread-wide settings, the current language row and the large-screen flag, and the
 * helpers that read them. Text lookup goes through the string table's column for the language.
 * Localisation walks a clip tree and names each text field through the clip that owns it. Clip
 * fetching tries the small-screen "iphone_" export first, then localises the result. The remaining
 * helpers look up children with warnings, measure bounds without the object's own matrix, find
 * where a field's text shows, and toggle price icons.
 */
#include "client/gui/gui_helpers.h"

#include <algorithm>
#include <cstring>

#include "common/ostrel/debugger.h"
#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/matrix2x3.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/resource_manager.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"

namespace ostrel {

namespace {
// The game thread's current language (a row of the data tables, which outlive every text
// lookup of a game: the game object clears it before the tables go).
const LogicLocaleData* g_locale = nullptr;
// Whether the screen is a large one; set by the game's start-up.
bool g_largeScreen = true;
}  // namespace

// Only the pointer is stored; the row must stay alive while texts are looked up.
void GUIHelpers::setLocale(const LogicLocaleData* locale) { g_locale = locale; }

const LogicLocaleData* GUIHelpers::getLocale() { return g_locale; }

String GUIHelpers::getText(const char* textId) {
  const LogicStringTable* table = LogicStringTable::getInstance();
  // Missing either one returns the id unchanged.
  if (g_locale == nullptr || table == nullptr) return String(textId);
  return table->getString(String(textId), g_locale->getTextColumnIndex());
}

void GUIHelpers::setLargeScreen(bool large) { g_largeScreen = large; }

bool GUIHelpers::isLargeScreen() { return g_largeScreen; }

void GUIHelpers::localizeTextField(TextField* field, const String& instanceName) {
  if (field == nullptr) return;
  const char* name = instanceName.c_str();
  // Length above 3 means at least four bytes, so memcmp stays inside the string. The bare name
  // "TID_" also matches.
  if (instanceName.length() > 3 && std::memcmp(name, "TID_", 4) == 0) {
    // The whole name, prefix included, is the text id: a field named "TID_OK" gets the text of
    // "TID_OK".
    field->setText(getText(instanceName));
  }
}

void GUIHelpers::localizeChildren(MovieClip* clip) {
  if (clip == nullptr) return;
  for (int32_t i = 0; i < clip->getChildCount(); ++i) localizeChild(clip->getChildAt(i), clip);
}

void GUIHelpers::localizeChild(DisplayObject* child, MovieClip* owner) {
  if (child == nullptr) return;
  // A text field is tested first, then a movie clip before a plain sprite, so a clip's own
  // children are named by that clip.
  if (child->isTextField()) {
    localizeTextField(static_cast<TextField*>(child),
                      owner != nullptr ? owner->getChildName(child) : String());
  } else if (child->isMovieClip()) {
    localizeChildren(static_cast<MovieClip*>(child));
  } else if (child->isSprite()) {
    auto* sprite = static_cast<Sprite*>(child);
    // Children of a plain sprite are named through the owning clip.
    for (int32_t i = 0; i < sprite->getChildCount(); ++i)
      localizeChild(sprite->getChildAt(i), owner);
  }
}

MovieClip* GUIHelpers::getMovieClip(const String& fileName, const String& exportName) {
  MovieClip* clip = nullptr;
  if (!g_largeScreen) {
    // For example, "shop" becomes "iphone_shop".
    const String candidate = String::format("iphone_%s", exportName.c_str());
    HalvaneSWF* swf = ResourceManager::getSWF(fileName.c_str());
    // The export is checked first, so a file without the variant falls back to the plain export.
    if (swf != nullptr && swf->hasExportName(candidate.c_str())) {
      clip = ResourceManager::getMovieClip(fileName, candidate);
    }
  }
  if (clip == nullptr) clip = ResourceManager::getMovieClip(fileName, exportName);
  // Either export gets localised once, here.
  if (clip != nullptr) localizeChildren(clip);
  return clip;
}

TextField* GUIHelpers::findTextField(const MovieClip* clip, const char* name, const char* who) {
  // A null clip counts as missing and warns too.
  TextField* field = clip != nullptr ? clip->getTextFieldByName(name) : nullptr;
  if (field == nullptr) {
    Debugger::warning(String::format("%s: no text field named %s", who, name));
  }
  return field;
}

MovieClip* GUIHelpers::findMovieClip(const MovieClip* clip, const char* name, const char* who) {
  MovieClip* child = clip != nullptr ? clip->getMovieClipByName(name) : nullptr;
  if (child == nullptr) {
    Debugger::warning(String::format("%s: no movie clip named %s", who, name));
  }
  return child;
}

Rect GUIHelpers::ownBounds(DisplayObject* object) {
  Rect bounds;
  if (object == nullptr) return bounds;
  // getMatrix returns a reference. The matrix is set to identity for the measurement and then
  // restored, so the object's placement is unchanged.
  const Matrix2x3 saved = object->getMatrix();
  object->getMatrix() = Matrix2x3();
  object->getBounds(nullptr, &bounds);
  object->getMatrix() = saved;
  return bounds;
}

bool GUIHelpers::shownTextBounds(TextField* field, Rect* out) {
  if (field == nullptr || !field->isOnStage() || !field->isVisible() ||
      field->getText().length() == 0) {
    return false;
  }
  Rect box;
  field->getBounds(&box);
  const float boxWidth = field->getRight() - field->getLeft();
  // The scale converts field widths to stage units. For example, a box 200 wide over a field 100
  // wide gives 2, so text 30 wide covers 60, capped at the box's width.
  const float scale = boxWidth > 0.0f ? box.getWidth() / boxWidth : 1.0f;
  const float width = std::min(box.getWidth(), field->getTextWidth() * scale);
  float left = box.left;
  // Left alignment keeps box.left. For a box from 0 to 200 with text 60 wide, right alignment
  // gives 140 and centring gives 70.
  if (field->getAlign() == TextField::kAlignRight) {
    left = box.right - width;
  } else if (field->getAlign() == TextField::kAlignCenter) {
    left = box.left + (box.getWidth() - width) * 0.5f;
  }
  *out = box;
  out->left = left;
  out->right = left + width;
  return true;
}

void GUIHelpers::showPriceIcon(MovieClip* face, const LogicResourceData* resource) {
  if (face == nullptr || resource == nullptr) return;
  // Rows are matched by pointer identity with the data tables' rows.
  const bool isGold = resource == LogicDataTables::getGoldData();
  const bool isElixir = resource == LogicDataTables::getElixirData();
  const bool isDiamonds =
      resource == LogicDataTables::getDiamondsData() || resource->isPremiumCurrency();
  // Returns before touching any child, so the icons keep their visibility.
  if (!isGold && !isElixir && !isDiamonds) return;
  // A missing child is skipped, and the others are still set.
  if (DisplayObject* gold = face->getChildByName("gold")) gold->setVisible(isGold);
  if (DisplayObject* elixir = face->getChildByName("elixir")) elixir->setVisible(isElixir);
  if (DisplayObject* diamonds = face->getChildByName("diamonds")) diamonds->setVisible(isDiamonds);
}

}  // namespace ostrel
