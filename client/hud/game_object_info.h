// GameObjectInfo: the object information window (popup type 5, "upgrade_window" of "sc/ui.sc"),
// opened by the information and upgrade context buttons for the selected object.
//
// Information mode: the object's name with its level, its icon, its description and its live
// statistics (hitpoints, the space taken, the resources produced or stored against the
// capacity), the troops housed in an army camp or the alliance castle, a defence's range,
// damage type and targets; for an obstacle the clearing time. Upgrade mode (a building below its
// last level): the level the upgrade reaches, the next level's icon, the statistics with the
// next level's gain, the upgrade time, the town-hall requirement when it is not met, what the
// next town-hall or barracks level unlocks, and the upgrade button labelled with the cost, whose
// click queues a LogicUpgradeBuildingCommand through ActionEnv's command queue.
//
// The statistics come from game_object_stats.h; every line and list item is created once and
// owned here, and update() rewrites their texts and bars each frame. The window closes on its
// close button, when its object is destroyed, when the upgrade starts (the game listener, through
// GameModeWorld::closeGameObjectInfo) and, in upgrade mode, when the building reaches its last
// level. Level, texts and commands come from ActionEnv::get().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "client/gui/text_box_base.h"

namespace ostrel {

class DataIcon;
class DisplayObject;
class GameObject;
class LogicBuilding;
class MovieClip;
class ScrollArea;
class TextField;
class VanticButton;

class GameObjectInfo : public TextBoxBase {
 public:
  static constexpr const char* kFile = "sc/ui.sc";
  static constexpr const char* kExport = "upgrade_window";
  static constexpr int32_t kStatKinds = 9;
  // Space between two statistics lines, between two unlock items, troop slots and housed-troop
  // slots, and above each defence field.
  static constexpr float kLineGap = 1.0f;
  static constexpr float kUnlockGap = 6.0f;
  static constexpr float kTroopGap = 8.0f;
  static constexpr float kSlotGap = 4.0f;
  static constexpr float kFieldGap = 8.0f;

  // The object is not owned (its logic object owns it); null shows an empty window.
  GameObjectInfo(GameObject* object, bool infoMode);
  ~GameObjectInfo() override;

  void buttonClicked(CustomButton* button) override;
  void update(float dt) override;
  int32_t getPopupType() const override { return kTypeGameObjectInfo; }
  void gameObjectRemoved(GameObject* object) override;

  bool isInfoMode() const { return m_infoMode; }
  GameObject* getGameObject() const { return m_gameObject; }
  // Read by the tutorial to point at it while it is visible.
  VanticButton* getUpgradeButton() const { return m_upgradeButton; }
  TextField* getUpgradeCostText() const { return m_upgradeCostText; }
  DataIcon* getItemIcon() const { return m_itemIcon.get(); }
  ScrollArea* getScrollArea() const { return m_scrollArea.get(); }
  // The line of a statistics kind (null when the object has none).
  MovieClip* getStatLine(int32_t kind) const;
  int32_t getStatLineCount() const { return m_statLineCount; }
  // The kinds in the order their lines were made (top to bottom).
  const std::vector<int32_t>& getStatLineOrder() const { return m_statLineOrder; }
  // The clips of the scroll area, in the order they were added.
  const std::vector<MovieClip*>& getListItems() const { return m_listItems; }

 private:
  // The shown building, or null (another object type, or the object is gone).
  LogicBuilding* building() const;
  String text(const char* textId) const;
  void setClipText(const char* instance, const String& value);
  void buildWindow();
  void buildUpgradeMode(LogicBuilding& building);
  // The statistics lines and the scroll area's lists of a building.
  void buildContent();
  // Makes the line of the kind on its first call; every call writes its text and bars.
  void updateStatLine(int32_t kind);
  void setStatLineIcon(MovieClip* line, int32_t kind);
  void addUnlockList(int32_t level);
  void addTroopUnlockList(int32_t level);
  void addDefenceInfoFields();
  void addHousedTroops();
  // A new clip of "sc/ui.sc", owned by the window (null when the export is missing).
  MovieClip* ownedClip(const char* exportName);
  // A data icon (owned) in place of the clip's child "icon".
  void putIcon(MovieClip* clip, std::unique_ptr<DataIcon> icon);
  void addListItem(MovieClip* item);

  bool m_infoMode;
  GameObject* m_gameObject;
  VanticButton* m_upgradeButton = nullptr;  // owned by the container's button list
  std::unique_ptr<DataIcon> m_itemIcon;
  TextField* m_upgradeCostText = nullptr;
  std::unique_ptr<ScrollArea> m_scrollArea;
  // Lines, list clips and their icons; released front to back (an icon before its clip).
  std::vector<std::unique_ptr<DisplayObject>> m_ownedObjects;
  int32_t m_statLineCount = 0;
  std::array<MovieClip*, kStatKinds> m_statLines{};
  std::vector<int32_t> m_statLineOrder;
  std::vector<MovieClip*> m_listItems;
  TextField* m_barArea = nullptr;
};

}  // namespace ostrel
