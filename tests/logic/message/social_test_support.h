// Test helpers for the alliance, stream, social and ranking messages: a data set with three
// troops and two alliance badges, their global ids, and a fixture that loads it.
#pragma once

#include <string>

#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_type.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel::test {

// Global ids of the rows below: (table index + 1) * 1,000,000 + row.
inline constexpr int32_t kBruteId = 4000000;  // housing space 3
inline constexpr int32_t kSocialGiantId = 4000001;  // housing space 5
inline constexpr int32_t kWispId = 4000002;   // housing space 2
inline constexpr int32_t kOakBadgeId = 13000000;
inline constexpr int32_t kPineBadgeId = 13000001;

inline void addSocialRows(DataSet& data) {
  data.files["csv/characters.csv"] =
      "Name,TrainingResource,UpgradeResource,HousingSpace\nString,String,String,int\n"
      "Brute,Elixir,Elixir,3\nGiant,Elixir,Elixir,5\nWisp,Elixir,Elixir,2\n";
  data.files["csv/alliance_badges.csv"] =
      "Name,IconSWF,IconExportName\nString,String,String\nOak,sc/b.sc,badge_oak\n"
      "Pine,sc/b.sc,badge_pine\n";
}

inline const LogicCharacterData* troop(int32_t id) {
  return static_cast<const LogicCharacterData*>(
      LogicDataTables::getDataByIdInTable(id, LogicDataType::kCharacter));
}

inline const LogicData* badge(int32_t id) {
  return LogicDataTables::getDataByIdInTable(id, LogicDataType::kAllianceBadge);
}

// A fixture with the social rows loaded.
class SocialDataTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    addSocialRows(data);
    data.load();
    ASSERT_NE(troop(kWispId), nullptr);
    ASSERT_NE(badge(kPineBadgeId), nullptr);
  }
};

}  // namespace ostrel::test
