// A whole battle on the project's data set (content/csv): a walled village of 150 objects
// (town hall, defences, storages, army buildings, 104 walls, traps, obstacles) attacked by 50
// troops of every kind, dropped with the placement command one every six updates round the
// four edges of the map.
// The battle-state test and the battle benchmark run it; it names nothing but rows of the
// project's data set, and asks nothing of gtest.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ostrel/string.h"
#include "logic/avatar/logic_avatar.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_place_attacker_command.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_tables.h"
#include "logic/gameobject/logic_game_object.h"
#include "logic/gameobject/logic_game_object_manager.h"
#include "logic/home/logic_client_home.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/level/logic_time.h"

namespace ostrel::battle_scenario {

// Global ids of the rows of content/csv the village and the army use.
inline constexpr int32_t kTownHall = 1000000;
inline constexpr int32_t kWorkerHut = 1000001;
inline constexpr int32_t kGoldMine = 1000002;
inline constexpr int32_t kElixirPump = 1000003;
inline constexpr int32_t kGoldVault = 1000004;
inline constexpr int32_t kElixirTank = 1000005;
inline constexpr int32_t kArmyCamp = 1000006;
inline constexpr int32_t kBarracks = 1000007;
inline constexpr int32_t kLaboratory = 1000008;
inline constexpr int32_t kClanKeep = 1000009;
inline constexpr int32_t kCannonTower = 1000010;
inline constexpr int32_t kArcherPost = 1000011;
inline constexpr int32_t kMortarPit = 1000012;
inline constexpr int32_t kStoneWall = 1000013;
inline constexpr int32_t kTree = 8000000;
inline constexpr int32_t kSpringSnare = 12000000;
inline constexpr int32_t kBlastPot = 12000001;
inline constexpr int32_t kBrawler = 4000000;
inline constexpr int32_t kSlinger = 4000001;
inline constexpr int32_t kRaider = 4000002;
inline constexpr int32_t kRampartBreaker = 4000003;
inline constexpr int32_t kGolem = 4000004;
inline constexpr int32_t kSkyWisp = 4000005;

inline constexpr int32_t kTroopCount = 50;
// One troop is dropped every this many updates, from the first update on.
inline constexpr int32_t kDropInterval = 6;

// The village as the server sends it: the defended core inside a 20 x 20 ring of walls with
// three inner wall lines, the economy and the army buildings outside it, traps on both sides.
inline std::string villageJson() {
  std::string buildings;
  auto add = [&](int32_t data, int32_t level, int32_t x, int32_t y) {
    if (!buildings.empty()) buildings += ',';
    buildings += "{\"data\":" + std::to_string(data) + ",\"lvl\":" + std::to_string(level) +
                 ",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
    // A barracks saves its (here empty) training queue.
    buildings += data == kBarracks ? ",\"unit_prod\":{}}" : "}";
  };
  add(kTownHall, 3, 20, 20);
  const int32_t cannons[4][2] = {{14, 14}, {27, 14}, {14, 27}, {27, 27}};
  for (int32_t i = 0; i < 4; ++i) add(kCannonTower, i % 4, cannons[i][0], cannons[i][1]);
  const int32_t archers[3][2] = {{20, 14}, {14, 20}, {27, 20}};
  for (int32_t i = 0; i < 3; ++i) add(kArcherPost, i % 3, archers[i][0], archers[i][1]);
  add(kMortarPit, 0, 17, 17);
  add(kMortarPit, 1, 24, 24);
  add(kClanKeep, 1, 24, 17);
  add(kGoldVault, 2, 17, 24);
  add(kGoldVault, 1, 24, 14);
  add(kElixirTank, 2, 17, 14);
  add(kElixirTank, 1, 14, 24);
  const int32_t huts[5][2] = {{5, 5}, {8, 5}, {35, 5}, {5, 35}, {35, 35}};
  for (const auto& hut : huts) add(kWorkerHut, 0, hut[0], hut[1]);
  for (int32_t i = 0; i < 4; ++i) {
    add(kGoldMine, i, 5, 14 + 4 * i);
    add(kElixirPump, i, 34, 14 + 4 * i);
  }
  add(kArmyCamp, 1, 14, 4);
  add(kArmyCamp, 2, 24, 4);
  for (int32_t i = 0; i < 3; ++i) add(kBarracks, i, 14 + 5 * i, 34);
  add(kLaboratory, 1, 29, 34);
  // The ring (76 walls), three inner lines (18) and a screen before the gold mines (10).
  for (int32_t i = 12; i <= 31; ++i) {
    add(kStoneWall, i % 3, i, 12);
    add(kStoneWall, i % 3, i, 31);
    if (i > 12 && i < 31) {
      add(kStoneWall, i % 3, 12, i);
      add(kStoneWall, i % 3, 31, i);
    }
  }
  for (int32_t i = 13; i <= 19; ++i) add(kStoneWall, 2, i, 23);
  for (int32_t i = 24; i <= 30; ++i) add(kStoneWall, 1, i, 23);
  for (int32_t i = 13; i <= 16; ++i) add(kStoneWall, 2, 23, i);
  for (int32_t i = 14; i <= 23; ++i) add(kStoneWall, 1, 9, i);

  std::string traps;
  auto trap = [&](int32_t data, int32_t x, int32_t y) {
    if (!traps.empty()) traps += ',';
    traps += "{\"data\":" + std::to_string(data) + ",\"lvl\":0,\"x\":" + std::to_string(x) +
             ",\"y\":" + std::to_string(y) + "}";
  };
  trap(kSpringSnare, 10, 20);
  trap(kSpringSnare, 33, 20);
  trap(kSpringSnare, 20, 10);
  trap(kSpringSnare, 20, 33);
  trap(kBlastPot, 23, 19);
  trap(kBlastPot, 13, 13);
  trap(kBlastPot, 30, 30);

  std::string obstacles;
  const int32_t trees[5][2] = {{10, 38}, {38, 10}, {38, 30}, {30, 39}, {10, 8}};
  for (const auto& tree : trees) {
    if (!obstacles.empty()) obstacles += ',';
    obstacles += "{\"data\":" + std::to_string(kTree) + ",\"x\":" + std::to_string(tree[0]) +
                 ",\"y\":" + std::to_string(tree[1]) + "}";
  }
  return "{\"buildings\":[" + buildings + "],\"traps\":[" + traps + "],\"obstacles\":[" +
         obstacles +
         "],\"decos\":[],\"respawnVars\":{\"secondsFromLastRespawn\":0,\"respawnSeed\":112,"
         "\"obstacleClearCounter\":0}}";
}

// One troop of the attack: its row and drop tile.
struct Drop {
  int32_t data;
  int32_t tileX;
  int32_t tileY;
};

// The army's kinds, how many of each and their upgrade levels.
inline constexpr int32_t kKinds[6] = {kBrawler, kSlinger, kRaider, kRampartBreaker, kGolem,
                                      kSkyWisp};
inline constexpr int32_t kKindCounts[6] = {16, 12, 8, 6, 4, 4};
inline constexpr int32_t kKindLevels[6] = {2, 1, 1, 1, 0, 1};

inline const LogicCharacterData* characterRow(int32_t globalId) {
  return static_cast<const LogicCharacterData*>(LogicDataTables::getDataById(globalId));
}

// The 50 drops in order: the kinds interleaved, walking round the four edges of the map
// (left, top, right, bottom).
inline std::vector<Drop> drops() {
  int32_t left[6];
  for (int32_t i = 0; i < 6; ++i) left[i] = kKindCounts[i];
  std::vector<Drop> out;
  int32_t kind = 0;
  while (static_cast<int32_t>(out.size()) < kTroopCount) {
    if (left[kind] > 0) {
      const int32_t n = static_cast<int32_t>(out.size());
      const int32_t along = 6 + (n * 7) % 32;
      int32_t x = 1;
      int32_t y = along;
      switch (n % 4) {
        case 1: x = along; y = 1; break;
        case 2: x = 42; y = along; break;
        case 3: x = along; y = 42; break;
        default: break;
      }
      out.push_back({kKinds[kind], x, y});
      --left[kind];
    }
    kind = (kind + 1) % 6;
  }
  return out;
}

// The home owner of the village: town hall level 3 and some storage.
inline LogicClientAvatar* homeOwner() {
  auto* avatar = new LogicClientAvatar();
  avatar->setTownHallLevel(3);
  avatar->setResourceCount(LogicDataTables::getGoldData(), 40000);
  avatar->setResourceCount(LogicDataTables::getElixirData(), 40000);
  return avatar;
}

// The attacker with the army of the drops, its upgrade levels and gold for the attack's cost.
inline LogicClientAvatar* attacker() {
  auto* avatar = new LogicClientAvatar();
  avatar->setTownHallLevel(3);
  avatar->setResourceCount(LogicDataTables::getGoldData(), 5000);
  for (int32_t i = 0; i < 6; ++i) {
    avatar->setUnitCount(characterRow(kKinds[i]), kKindCounts[i]);
    avatar->setUnitUpgradeLevel(characterRow(kKinds[i]), kKindLevels[i]);
  }
  return avatar;
}

// A home record holding the village text.
inline LogicClientHome* home() {
  auto* record = new LogicClientHome();
  const std::string json = villageJson();
  record->setHomeJSON(new String(json.c_str(), static_cast<int32_t>(json.size())));
  return record;
}

// Drops one troop with the attacker's placement command at the centre of its tile, queued
// for the next update.
inline void dropTroop(LogicGameMode& game, const Drop& drop) {
  game.getCommandManager()->addCommand(new LogicPlaceAttackerCommand(
      characterRow(drop.data), drop.tileX * 512 + 256, drop.tileY * 512 + 256));
}

// Runs the loaded attack to its end: a drop every kDropInterval updates until the army is
// down, and updates until the game mode has settled the attack (the level ends the battle when
// no non-wall building stands or every troop is down, the attack clock at the latest).
// afterFullTick(n) runs after the n-th full tick (from 1). Answers the count of updates.
template <typename AfterFullTick>
int32_t run(LogicGameMode& game, AfterFullTick&& afterFullTick) {
  const std::vector<Drop> army = drops();
  const LogicTime* time = game.getLevel()->getTime();
  int32_t dropped = 0;
  int32_t updates = 0;
  int32_t fullTicks = 0;
  while (!game.isBattleOver()) {
    if (dropped < kTroopCount && updates % kDropInterval == 0) {
      dropTroop(game, army[static_cast<size_t>(dropped++)]);
    }
    const bool fullTick = time->isFullTick();
    game.update();
    ++updates;
    if (fullTick) afterFullTick(++fullTicks);
  }
  return updates;
}

}  // namespace ostrel::battle_scenario
