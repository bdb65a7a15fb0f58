// A small data set for the avatar and record tests: gold, elixir and diamonds; two troops
// (Archer: 1 housing space, 3 levels; Giant: 5 housing space, 2 levels); two computer villages
// (Ford: 500 gold, 300 elixir, level 4, 20 archers then 4 giants; Hollow: empty); two missions;
// three experience levels (30, 50, 70 points); an alliance castle holding 10, 20 and 30; one
// alliance badge. Rows are looked up by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar_change_listener.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_mission_data.h"
#include "logic/data/logic_npc_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/level/logic_game_listener.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel::test {

class RecordDataTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    data.files["csv/building_classes.csv"] = "Name,CanBuy\nString,boolean\nArmy,true\n";
    data.files["csv/effects.csv"] = "Name,SWF\nString,String\nGeneric Pick Up,\nGeneric Placing,\n";
    data.files["csv/buildings.csv"] =
        "Name,BuildingClass,BuildResource,HousingSpace,Bunker\n"
        "String,String,String,int,boolean\n"
        "Castle,Army,Gold,10,true\n,,,20,\n,,,30,\n";
    data.files["csv/characters.csv"] =
        "Name,TrainingResource,UpgradeResource,HousingSpace,Hitpoints\n"
        "String,String,String,int,int\n"
        "Archer,Elixir,Elixir,1,10\n,,,,12\n,,,,14\n"
        "Giant,Elixir,Elixir,5,100\n,,,,120\n";
    data.files["csv/npcs.csv"] =
        "Name,TID,MapInstanceName,ExpLevel,Gold,Elixir,UnitType,UnitCount\n"
        "String,String,String,int,int,int,String,int\n"
        "Ford,TID_FORD,spot_1,4,500,300,Archer,20\n,,,,,,Giant,4\n"
        "Hollow,TID_HOLLOW,spot_2,2,,,,\n";
    data.files["csv/missions.csv"] =
        "Name,ChangeName,RewardXP\nString,boolean,int\nPickName,true,5\nRename,true,5\n";
    data.files["csv/experience_levels.csv"] = "Name,ExpPoints\nString,int\n1,30\n2,50\n3,70\n";
    data.files["csv/alliance_badges.csv"] =
        "Name,IconSWF,IconExportName\nString,String,String\nOak,sc/b.sc,badge_oak\n";
    data.load();
  }

 public:
  static const LogicResourceData* gold() { return LogicDataTables::getGoldData(); }
  static const LogicResourceData* elixir() { return LogicDataTables::getElixirData(); }
  static const LogicResourceData* diamonds() { return LogicDataTables::getDiamondsData(); }
  static const LogicCharacterData* archer() {
    return LogicDataTables::getCharacterByName("Archer", nullptr);
  }
  static const LogicCharacterData* giant() {
    return LogicDataTables::getCharacterByName("Giant", nullptr);
  }
  static const LogicNpcData* npc(const char* name) {
    return LogicDataTables::getNpcByName(name, nullptr);
  }
  static const LogicMissionData* mission(const char* name) {
    return LogicDataTables::getMissionByName(name, nullptr);
  }
};

// Records every callback it hears as one line of text.
class RecordingAvatarListener : public LogicAvatarChangeListener {
 public:
  explicit RecordingAvatarListener(std::vector<std::string>* log) : log_(log) {}
  void destruct() override { log_->push_back("destruct"); }
  void commodityCountChanged(int32_t type, const LogicData* data, int32_t value) override {
    log_->push_back("commodity " + std::to_string(type) + " " +
                    std::string(data ? data->getName().c_str() : "null") + " " +
                    std::to_string(value));
  }
  void expPointsGained(int32_t amount) override {
    log_->push_back("points " + std::to_string(amount));
  }
  void expLevelGained(int32_t amount) override {
    log_->push_back("level " + std::to_string(amount));
  }
  void scoreChanged(const LogicLong* allianceId, int32_t change) override {
    log_->push_back(std::string("score ") + (allianceId ? "alliance " : "") +
                    std::to_string(change));
  }

 private:
  std::vector<std::string>* log_;
};

class RecordingGameListener : public LogicGameListener {
 public:
  explicit RecordingGameListener(std::vector<std::string>* log) : log_(log) {}
  void notEnoughResources(const LogicResourceData* resource, int32_t amount,
                          LogicCommand*) override {
    log_->push_back("resources " + std::string(resource->getName().c_str()) + " " +
                    std::to_string(amount));
  }
  void notEnoughDiamonds() override { log_->push_back("diamonds"); }
  void levelUp(int32_t level) override { log_->push_back("levelUp " + std::to_string(level)); }

 private:
  std::vector<std::string>* log_;
};

// The bytes an encoder wrote to a stream.
inline std::vector<uint8_t> writtenBytes(const ByteStream& stream) {
  return std::vector<uint8_t>(stream.getByteArray(), stream.getByteArray() + stream.getOffset());
}

// The JSON text of a checksum dump.
inline std::string jsonText(const LogicJSONNode& node) {
  StringBuilder builder;
  node.writeToString(builder);
  return builder.c_str();
}

// Big-endian ints written straight into a stream (no checksum concerns), for hand-made bodies.
class Body {
 public:
  Body& i(int32_t v) {
    stream_.writeInt(v);
    return mark();
  }
  Body& b(bool v) {
    stream_.writeBoolean(v);
    return mark();
  }
  Body& s(const char* text) {
    if (text) {
      String value(text);
      stream_.writeString(&value);
    } else {
      stream_.writeString(nullptr);
    }
    return mark();
  }
  // The bytes written.
  std::vector<uint8_t> bytes() const {
    return std::vector<uint8_t>(stream_.getByteArray(), stream_.getByteArray() + end_);
  }
  // The stream, positioned at the start of what was written on the first call; later calls
  // answer it as it is (its offset and read error kept).
  ByteStream& stream() {
    if (!reading_) stream_.resetOffset();
    reading_ = true;
    return stream_;
  }

 private:
  Body& mark() {
    if (stream_.getOffset() > end_) end_ = stream_.getOffset();
    return *this;
  }

  ByteStream stream_;
  int32_t end_ = 0;
  bool reading_ = false;
};

}  // namespace ostrel::test
