// The small rows: building classes, locales, alliance badges, the alliance portal, shields,
// resource packs and billing packages. Each adds a few columns to LogicData.
#pragma once

#include <cstdint>

#include "common/ostrel/string.h"
#include "logic/data/logic_clip_data.h"
#include "logic/data/logic_data.h"

namespace ostrel {

class LogicAvatar;
class LogicResourceData;

// A row of "csv/building_classes.csv". The worker, town-hall and wall flags come from the
// row's own name ("Worker", "Town Hall", "Wall"), not from a column.
class LogicBuildingClassData : public LogicData {
 public:
  LogicBuildingClassData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  bool canBuy() const { return m_canBuy; }
  bool isWall() const { return m_isWall; }
  bool isTownHall() const { return m_isTownHall; }
  bool isWorker() const { return m_isWorker; }
  bool isShopCategoryArmy() const { return m_shopCategoryArmy; }
  bool isShopCategoryResource() const { return m_shopCategoryResource; }
  bool isShopCategoryDefense() const { return m_shopCategoryDefense; }

 private:
  void clearFields();

  bool m_canBuy;
  bool m_isWall;
  bool m_isTownHall;
  bool m_isWorker;
  bool m_shopCategoryArmy;
  bool m_shopCategoryResource;
  bool m_shopCategoryDefense;
};

// A row of "csv/locales.csv": a language, whose name is a column of "csv/texts.csv".
class LogicLocaleData : public LogicData {
 public:
  LogicLocaleData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  // The fatal error "texts.csv no column found for locale <name>" when the localised string
  // table has no column of this row's name (or there is no string table).
  void createReferences() override;

  // The column of this language in the texts table, -1 before the reference pass.
  int32_t getTextColumnIndex() const { return m_textColumnIndex; }

 private:
  int32_t m_textColumnIndex;
};

// A row of "csv/alliance_badges.csv"; its icon is the base columns.
class LogicAllianceBadgeData : public LogicData {
 public:
  using LogicData::LogicData;
  // Always true: tells a badge row from other rows shown as icons.
  virtual bool isAllianceBadge() const { return true; }
};

// The row of "csv/alliance_portal.csv": the alliance portal's graphics and footprint.
class LogicAlliancePortalData : public LogicClipData {
 public:
  using LogicClipData::LogicClipData;
};

// A row of "csv/shields.csv": a shield lasting timeH hours for a price in diamonds.
class LogicShieldData : public LogicData {
 public:
  LogicShieldData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  int32_t getDiamonds() const { return m_diamonds; }
  int32_t getTimeH() const { return m_timeH; }

 private:
  int32_t m_diamonds;
  int32_t m_timeH;
};

// A row of "csv/resource_packs.csv": a share of the player's storage of one resource.
class LogicResourcePackData : public LogicData {
 public:
  LogicResourcePackData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  const LogicResourceData* getResource() const { return m_resource; }
  int32_t getCapacityPercentage() const { return m_capacityPercentage; }
  // At 100 %: what fills the storage up (cap - count); otherwise cap * percentage / 100.
  // (These two ask the avatar: defined in logic/level/logic_data_rules.cpp.)
  int32_t getResourceAmount(const LogicAvatar* avatar) const;
  // Whether the shop offers the pack: a positive amount that fits into the free storage, or a
  // full storage, or a pack of 100 % or more.
  bool isAvailable(const LogicAvatar* avatar) const;

 private:
  const LogicResourceData* m_resource;
  int32_t m_capacityPercentage;
};

// A row of "csv/billing_packages.csv": a pack of diamonds for a price in US cents.
class LogicBillingPackagesData : public LogicData {
 public:
  LogicBillingPackagesData(CSVRow* row, LogicDataTable* table);
  void destruct() override;
  void createReferences() override;

  int32_t getDiamonds() const { return m_diamonds; }
  int32_t getUSD() const { return m_usd; }
  bool isEnabled() const { return m_enabled; }

 private:
  int32_t m_diamonds;
  int32_t m_usd;
  bool m_enabled;
};

}  // namespace ostrel
