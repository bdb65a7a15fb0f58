// DataIcon: the picture of a data row (building, troop, resource, trap, badge...): the icon clip
// the row names for a level, stopped, moved so its bounds start at the icon's origin, and, once
// it replaced a placeholder child of a screen clip, scaled (never enlarged unless allowed) and
// centred into the placeholder's rectangle. ContextMenuIcon: the small contextual-menu marker
// ("button_contextual" of "sc/ui.sc") placed right after the text of a field.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/flash/rect.h"
#include "common/ostrel/flash/sprite.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicData;
class MovieClip;

class DataIcon : public Sprite {
 public:
  explicit DataIcon(const LogicData* data, int32_t level = 0);
  ~DataIcon() override;
  DataIcon(const DataIcon&) = delete;
  DataIcon& operator=(const DataIcon&) = delete;

  // Shows the icon of another row or level (nothing when both are the current ones; null: no
  // icon). The clip comes from the row's icon file and export for the level, not localised.
  void setData(const LogicData* data, int32_t level);
  // Shows the clip (owned) as the icon; null removes the icon.
  void setClip(MovieClip* clip);
  // Puts the icon in the place (child index and rectangle) of the screen clip's child of that
  // name, which is deleted. Warns and does nothing without a clip or such a child.
  void replaceInstanceWithIcon(MovieClip* screenClip, const String& instanceName,
                               bool allowUpscale);
  // Scales and centres the icon clip inside the target rectangle.
  void fitToRect();

  const LogicData* getData() const { return m_data; }
  int32_t getLevel() const { return m_level; }
  MovieClip* getIconClip() const { return m_iconClip.get(); }
  const Rect* getTargetRect() const { return m_targetRect.get(); }

  // The scale that fits bounds of that size into a rectangle of that size: per axis rect /
  // bounds when allowed to grow (and bounds > 0), otherwise only when the rectangle is smaller;
  // the smaller of the two.
  static float fitScale(float rectWidth, float rectHeight, float boundsWidth, float boundsHeight,
                        bool allowUpscale);

 private:
  const LogicData* m_data = nullptr;
  std::unique_ptr<MovieClip> m_iconClip;
  int32_t m_level = 0;
  std::unique_ptr<Rect> m_targetRect;
  bool m_allowUpscale = false;
};

class ContextMenuIcon : public Sprite {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "button_contextual";

  ContextMenuIcon();
  ~ContextMenuIcon() override;
  ContextMenuIcon(const ContextMenuIcon&) = delete;
  ContextMenuIcon& operator=(const ContextMenuIcon&) = delete;

  // Places the marker after the text of the screen clip's text field of that name (x = field x
  // + text width, y = field y + half its height - 3, floored) and adds the icon to the screen
  // clip as its last child. A missing field warns; the icon is then added at the origin.
  void attachToTextField(MovieClip* screenClip, const String& instanceName);

  MovieClip* getMarkerClip() const { return m_marker.get(); }

 private:
  std::unique_ptr<MovieClip> m_marker;
};

}  // namespace ostrel
