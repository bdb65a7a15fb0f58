/*
 * Dumps a display tree as a JSON array with one object per node in depth-first pre-order. Walk
 * numbers each node in visit order and records its parent's number (-1 for the root), so the flat
 * list rebuilds the tree. Each entry has class, name, export name and visibility, plus enabled for
 * buttons, text for text fields and rounded bounds for shown nodes.
 */
#include "common/ostrel/gui/display_tree.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/gui/custom_button.h"

namespace ostrel {

namespace {

// `text` as a JSON string: quotes, backslashes and every control character escaped.
void appendQuoted(std::string& out, const char* text) {
  out += '"';
  // A null text yields ""; bytes from 0x80 up pass through untouched, so UTF-8 stays intact.
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// The object's class without the engine's namespace ("CustomButton", "Sprite").
std::string className(const DisplayObject& object) {
  const char* mangled = typeid(object).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the mangled name when demangling fails; the buffer from __cxa_demangle is freed
  // either way, and freeing null does nothing.
  std::string name = status == 0 && demangled != nullptr ? demangled : mangled;
  std::free(demangled);
  constexpr const char kNamespace[] = "ostrel::";
  // Only a leading prefix is removed.
  if (name.rfind(kNamespace, 0) == 0) name.erase(0, sizeof kNamespace - 1);
  return name;
}

class Walk {
 public:
  std::string out = "[";

  void visit(DisplayObject* object, int parent, bool parentShown) {
    // Numbered before its children are visited, so a parent's index is always smaller than its
    // children's.
    const int index = m_count++;
    // Shown means visible itself with every ancestor visible; a hidden parent hides its whole
    // subtree.
    const bool shown = parentShown && object->isVisible();
    const auto* button = dynamic_cast<const CustomButton*>(object);
    std::string name;
    // A button reports its own name, any other child of a movie clip the name the clip gives it,
    // and the rest an empty name.
    if (button != nullptr) {
      name = button->getName().c_str();
    } else if (const Sprite* owner = object->getParent();
               owner != nullptr && owner->isMovieClip()) {
      name = static_cast<const MovieClip*>(owner)->getChildName(object).c_str();
    }
    const char* exportName =
        object->isMovieClip() ? static_cast<const MovieClip*>(object)->getExportName() : nullptr;

    out += index == 0 ? "\n" : ",\n";
    out +=
        "{\"i\":" + std::to_string(index) + ",\"parent\":" + std::to_string(parent) + ",\"class\":";
    appendQuoted(out, className(*object).c_str());
    out += ",\"name\":";
    appendQuoted(out, name.c_str());
    out += ",\"export\":";
    appendQuoted(out, exportName);
    out += std::string(",\"visible\":") + (object->isVisible() ? "true" : "false");
    out += std::string(",\"shown\":") + (shown ? "true" : "false");
    if (button != nullptr) {
      out += std::string(",\"enabled\":") + (button->isEnabled() ? "true" : "false");
    }
    if (object->isTextField()) {
      out += ",\"text\":";
      appendQuoted(out, static_cast<const TextField*>(object)->getText().c_str());
    }
    // Bounds are measured only for shown nodes and rounded to whole units.
    if (shown) {
      Rect bounds;
      object->getBounds(&bounds);
      out += ",\"bounds\":[" + std::to_string(std::lround(bounds.left)) + "," +
             std::to_string(std::lround(bounds.top)) + "," +
             std::to_string(std::lround(bounds.right)) + "," +
             std::to_string(std::lround(bounds.bottom)) + "]";
    }
    out += "}";
    if (object->isSprite()) {
      const auto* sprite = static_cast<const Sprite*>(object);
      for (int32_t i = 0; i < sprite->getChildCount(); ++i) {
        // Null children are skipped without taking an index.
        if (DisplayObject* child = sprite->getChildAt(i)) visit(child, index, shown);
      }
    }
  }

 private:
  int m_count = 0;
};

}  // namespace

std::string describeDisplayTree(DisplayObject* root) {
  Walk walk;
  if (root != nullptr) walk.visit(root, -1, true);
  // A null root still yields a valid empty array.
  walk.out += "\n]\n";
  return walk.out;
}

}  // namespace ostrel
