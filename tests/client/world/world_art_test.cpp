// The village's own art in the content folder the build makes: every clip the data set names
// (each "SWF" / "ExportName" pair of every table, the wall segments, the character animator's
// clips of every troop) loads from its asset file, and the ground pictures and the tile set
// have the sizes the background reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "client/world/character_animator.h"
#include "client/world/world_random.h"
#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/stage.h"
#include "common/ostrel/resource_manager.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_building_data.h"
#include "logic/data/logic_clip_data.h"
#include "logic/data/logic_character_data.h"
#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_type.h"
#include "tests/client/world/project_content_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Every (asset file, export name) the tables name: a file column is "SWF" or ends in "SWF" or
// "Swf"; the exports of "<Prefix>SWF" are the "<Prefix>...ExportName..." columns, those of
// "SWF" every other column with "ExportName" in its name, and "BigPicture". A wall's level
// also names its three linked segments.
std::map<std::string, std::set<std::string>> namedClips(
    std::vector<std::unique_ptr<CSVNode>>& nodes) {
  std::map<std::string, std::set<std::string>> out;
  for (const auto& entry : fs::directory_iterator(test::kProjectCsvFolder)) {
    if (entry.path().extension() != ".csv") continue;
    nodes.push_back(LogicDataFiles::readCSVFile(entry.path().string(),
                                                String(entry.path().filename().c_str())));
    const CSVTable* table = nodes.back()->getTable();
    if (table == nullptr) continue;
    std::vector<std::string> columns, prefixes;
    for (int32_t i = 0; i < table->getColumnCount(); ++i) {
      columns.push_back(table->getColumnName(i).c_str());
      const std::string& c = columns.back();
      if (c != "SWF" && (endsWith(c, "SWF") || endsWith(c, "Swf")))
        prefixes.push_back(c.substr(0, c.size() - 3));
    }
    for (const std::string& fileColumn : columns) {
      if (!endsWith(fileColumn, "SWF") && !endsWith(fileColumn, "Swf")) continue;
      const std::string prefix = fileColumn.substr(0, fileColumn.size() - 3);
      for (const std::string& column : columns) {
        bool belongs = column.find("ExportName") != std::string::npos;
        if (prefix.empty()) {
          for (const std::string& p : prefixes) belongs &= column.rfind(p, 0) != 0;
          belongs |= column == "BigPicture";
        } else {
          belongs &= column.rfind(prefix, 0) == 0;
        }
        if (!belongs) continue;
        for (int32_t r = 0; r < table->getRowCount(); ++r) {
          const CSVRow* row = table->getRowAt(r);
          const bool wall = table->getColumnIndexByName("BuildingClass") >= 0 &&
                            row->getValue("BuildingClass") == "Wall" && column == "ExportName";
          for (int32_t i = 0; i < row->getArraySize(column.c_str()); ++i) {
            const std::string name = row->getValue(column.c_str(), i).c_str();
            std::string file = row->getValue(fileColumn.c_str(), i).c_str();
            if (file.empty()) file = row->getValue(fileColumn.c_str(), 0).c_str();
            if (name.empty() || file.empty()) continue;
            out[file].insert(name);
            if (wall) {
              for (const char* suffix : {"_1", "_2", "_3"}) out[file].insert(name + suffix);
            }
          }
        }
      }
    }
  }
  return out;
}

class WorldArtTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    if (!test::kHaveProjectContent) GTEST_SKIP() << "built without the project's content";
    WarningLogTest::SetUp();
    ResourceManager::init(new DisplayLoaderFactory(), test::kBuiltContentFolder.c_str());
  }
  void TearDown() override {
    if (!test::kHaveProjectContent) return;
    listener.reset();
    ResourceManager::destroy();
    WarningLogTest::TearDown();
  }

  // Loads the files through a resource listener, as the game does.
  void load(const std::vector<std::string>& files) {
    listener = std::make_unique<Listener>();
    for (const std::string& f : files) listener->addFile(f.c_str());
    listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }

  struct Listener : ResourceListener {
    void onResourcesLoaded() override {}
  };
  test::RecordingGl gl;
  std::unique_ptr<Listener> listener;
};

TEST_F(WorldArtTest, EveryClipTheDataSetNamesLoadsFromItsAssetFile) {
  std::vector<std::unique_ptr<CSVNode>> nodes;
  const auto clips = namedClips(nodes);
  // The kinds the village shows are all there.
  for (const char* file : {"sc/buildings.sc", "sc/obstacles.sc", "sc/decos.sc", "sc/traps.sc",
                           "sc/troops.sc", "sc/ui.sc", "sc/badges.sc"}) {
    EXPECT_TRUE(clips.count(file)) << file;
  }
  ASSERT_TRUE(clips.count("sc/buildings.sc"));
  EXPECT_TRUE(clips.at("sc/buildings.sc").count("stone_wall_lvl3_3"));
  EXPECT_TRUE(clips.at("sc/buildings.sc").count("alliance_portal"));
  std::vector<std::string> files;
  for (const auto& [file, names] : clips) files.push_back(file);
  load(files);
  size_t count = 0;
  for (const auto& [file, names] : clips) {
    ASSERT_TRUE(ResourceManager::isResourceLoaded(file.c_str())) << file;
    for (const std::string& name : names) {
      std::unique_ptr<MovieClip> clip(ResourceManager::getMovieClip(file.c_str(), name.c_str()));
      EXPECT_NE(clip, nullptr) << file << " " << name;
      if (clip) {
        EXPECT_GT(clip->getTotalFrames(), 0) << name;
      }
      ++count;
    }
  }
  EXPECT_GT(count, 150u);
  EXPECT_TRUE(takeWarnings().empty());
}

// The animator asks for every clip of every troop's animation set, "<name>_1" to "_3" for
// directed actions, and finds each; an attack's clip is long enough to reach its action frame.
TEST_F(WorldArtTest, TheCharacterAnimatorFindsEveryClipOfEveryTroop) {
  test::ScopedFatalThrow fatal;
  test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  load({"sc/characters.sc"});
  const LogicDataTable* characters = LogicDataTables::getTable(LogicDataType::kCharacter);
  ASSERT_NE(characters, nullptr);
  WorldRandom random(7);
  int32_t sets = 0;
  for (int32_t i = 0; i < characters->getItemCount(); ++i) {
    auto* character = static_cast<const LogicCharacterData*>(characters->getItemAt(i));
    const LogicDataTable* animations = character->getAnimations();
    if (animations == nullptr) continue;
    ++sets;
    std::vector<std::string> missing;
    std::map<std::string, int32_t> frames;
    CharacterAnimator::ClipSource source = [&](const String& name) {
      MovieClip* clip = ResourceManager::getMovieClip("sc/characters.sc", name);
      if (clip == nullptr) {
        missing.push_back(name.c_str());
      } else {
        frames[name.c_str()] = clip->getTotalFrames();
      }
      return clip;
    };
    CharacterAnimator animator(animations, random, source);
    EXPECT_TRUE(missing.empty()) << character->getName().c_str() << ": " << missing.front();
    for (int32_t a = 0; a < animations->getItemCount(); ++a) {
      auto* action = static_cast<const LogicAnimationData*>(animations->getItemAt(a));
      for (int32_t v = 0; v < action->getVariationCount(); ++v) {
        std::string name = action->getExportName(v).c_str();
        if (action->hasDirections(v)) name += "_1";
        ASSERT_TRUE(frames.count(name)) << name;
        EXPECT_GT(frames[name], action->getActionFrame()) << name;
      }
    }
  }
  EXPECT_GT(sets, 0);
  EXPECT_TRUE(takeWarnings().empty());
}

// The alliance castle's clips of every level hold the text fields "badge" and "alliance_name",
// the portal's clip "badge": the places where the client puts the alliance's badge and name.
TEST_F(WorldArtTest, TheAllianceCastleAndThePortalHoldTheBadgePlaceholders) {
  test::ScopedFatalThrow fatal;
  test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  load({"sc/buildings.sc"});
  int32_t castles = 0;
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* row = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    if (!row->isBunker()) continue;
    for (int32_t level = 0; level < row->getUpgradeLevelCount(); ++level) {
      std::unique_ptr<MovieClip> clip(
          ResourceManager::getMovieClip(row->getSWF(), row->getExportName(level, false)));
      ASSERT_NE(clip, nullptr);
      EXPECT_NE(clip->getTextFieldByName("badge"), nullptr) << level;
      EXPECT_NE(clip->getTextFieldByName("alliance_name"), nullptr) << level;
      ++castles;
    }
  }
  EXPECT_GT(castles, 0);
  const LogicDataTable* portals = LogicDataTables::getTable(LogicDataType::kAlliancePortal);
  ASSERT_GT(portals->getItemCount(), 0);
  auto* portal = static_cast<const LogicClipData*>(portals->getItemAt(0));
  std::unique_ptr<MovieClip> clip(
      ResourceManager::getMovieClip(portal->getSWF(), portal->getExportName()));
  ASSERT_NE(clip, nullptr);
  TextField* badge = clip->getTextFieldByName("badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(clip->getTextFieldByName("alliance_name"), nullptr);
  // A plain building has no placeholder.
  std::unique_ptr<MovieClip> hall(ResourceManager::getMovieClip("sc/buildings.sc", "town_hall_lvl1"));
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(hall->getTextFieldByName("badge"), nullptr);
}

// A building's clip stands on its footprint as the iso object places it: the clip's origin is
// the footprint's top corner, so the picture (its quads follow what is drawn) lies within the
// footprint's diamond from its left corner (-height * 28) to its right corner (width * 28) and
// its bottom corner ((width + height) * 21), give or take the picture's margin, centred on it,
// and its block rises above the top corner.
TEST_F(WorldArtTest, ABuildingsClipStandsOnItsFootprint) {
  test::ScopedFatalThrow fatal;
  test::ProjectDataSet data;
  ASSERT_TRUE(data.load());
  load({"sc/buildings.sc"});
  Stage::createInstance();
  const LogicDataTable* buildings = LogicDataTables::getTable(LogicDataType::kBuilding);
  for (int32_t i = 0; i < buildings->getItemCount(); ++i) {
    auto* row = static_cast<const LogicBuildingData*>(buildings->getItemAt(i));
    if (row->isWall()) continue;
    SCOPED_TRACE(row->getName().c_str());
    std::unique_ptr<MovieClip> clip(
        ResourceManager::getMovieClip(row->getSWF(), row->getExportName(0, false)));
    ASSERT_NE(clip, nullptr);
    Rect r;
    clip->getBounds(&r);
    const auto w = static_cast<float>(row->getWidth()), h = static_cast<float>(row->getHeight());
    EXPECT_GE(r.left, -h * 28.0f - 6.0f);
    EXPECT_LE(r.right, w * 28.0f + 6.0f);
    EXPECT_LE(r.bottom, (w + h) * 21.0f + 6.0f);
    EXPECT_GT(r.bottom, (w + h) * 21.0f / 2.0f);
    EXPECT_NEAR((r.left + r.right) / 2.0f, (w - h) * 14.0f, 6.0f);
    EXPECT_LT(r.top, -20.0f);  // the block rises above the footprint's top corner
  }
  Stage::destroyInstance();
}

TEST_F(WorldArtTest, TheGroundPicturesAndTheTileSetHaveTheSizesTheBackgroundReads) {
  const struct {
    const char* file;
    int width;
    int height;
  } pictures[] = {
      {"image/tileset.png", 64, 512},
      {"image/vantic_bgr_left.png", 2048, 2048},
      {"image/vantic_bgr_right.png", 512, 2048},
      {"image/npc_bgr_left.png", 2048, 2048},
      {"image/npc_bgr_right.png", 512, 2048},
      {"image/small_vantic_bgr_left.png", 1024, 1024},
      {"image/small_vantic_bgr_right.png", 256, 1024},
      {"image/small_npc_bgr_left.png", 1024, 1024},
      {"image/small_npc_bgr_right.png", 256, 1024},
  };
  for (const auto& p : pictures) {
    const std::string path = test::kBuiltContentFolder + "/" + p.file;
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info(path.c_str(), &w, &h, &channels)) << path;
    EXPECT_EQ(w, p.width) << p.file;
    EXPECT_EQ(h, p.height) << p.file;
  }
  // The blocked-tile sprite: opaque in its middle, clear above it.
  int w = 0, h = 0, channels = 0;
  const std::string tileset = test::kBuiltContentFolder + "/image/tileset.png";
  unsigned char* pixels = stbi_load(tileset.c_str(), &w, &h, &channels, 4);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[(390 * 64 + 32) * 4 + 3], 255);
  EXPECT_EQ(pixels[(300 * 64 + 32) * 4 + 3], 0);
  stbi_image_free(pixels);
}

}  // namespace
}  // namespace ostrel
