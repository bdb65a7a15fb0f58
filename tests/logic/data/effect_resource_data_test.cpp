// Effect, particle-emitter and resource rows, and the small rows (building classes, alliance
// portal, resource packs, billing packages, shields, badges).
#include <gtest/gtest.h>

#include <string>

#include "logic/data/logic_data_table.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_data_type.h"
#include "logic/data/logic_effect_data.h"
#include "logic/data/logic_resource_data.h"
#include "logic/data/logic_small_data.h"
#include "tests/logic/data/data_test_support.h"

namespace ostrel {
namespace {

using test::row;

// Each test overwrites some entries of the minimal data set in data.files and then calls
// data.load(). Files a test leaves alone keep the minimal contents, and the fixture releases the
// registry at teardown.
class EffectResourceDataTest : public test::DataTest {};

TEST_F(EffectResourceDataTest, EffectSoundsLayersAndEmitters) {
  // Only "Dust" exists as an emitter, so Boom's two references to it resolve, while Fizz's
  // reference to "Smog" has no row to resolve to.
  data.files["csv/particle_emitters.csv"] = "Name,ParticleCount\nString,int\nDust,1\n";
  // A line whose Name cell is empty continues the row above it. That gives Boom three sounds (s1,
  // s2, s3), one export name and two emitter cells, which are on its first and third lines.
  data.files["csv/effects.csv"] =
      "Name,ExportName,Sound,MinPitch,MaxPitch,Volume,IsoLayer,ParticleEmitter,CameraShake\n"
      "String,String,String,int,int,int,String,String,int\n"
      "Boom,a,s1,80,,70,TOP,Dust,30\n"
      ",,s2,,,0,,,\n"
      ",,s3,,,,,Dust,\n"
      "Puff,,,,,,Objects,,\n"
      "Fizz,,,,,,middle,Smog,\n";
  // load() parses every file in resource-list order and runs the reference pass at the last one. A
  // fatal error there arrives as test::FatalError through the fixture's throwing handler.
  data.load();
  auto* boom = LogicDataTables::getEffectByName("Boom", nullptr);
  ASSERT_EQ(boom->getSoundCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(boom->getMinPitch(i), 80);   // a value given once applies to every sound
    EXPECT_EQ(boom->getMaxPitch(i), 100);  // empty: unchanged
  }
  EXPECT_EQ(boom->getVolume(0), 70);
  // The 0 on Boom's second line counts as no value, so that sound keeps 100 just like the third
  // line, where the cell is empty.
  EXPECT_EQ(boom->getVolume(1), 100);  // 0: unchanged
  EXPECT_EQ(boom->getVolume(2), 100);
  EXPECT_EQ(boom->getSound(2), String("s3"));
  // Export names count only the lines that give one, and Boom gives one only on its first line.
  // Emitters count the first and third lines, which makes 2.
  EXPECT_EQ(boom->getExportNameCount(), 1);
  EXPECT_EQ(boom->getParticleEmitterCount(), 2);
  EXPECT_EQ(boom->getCameraShake(), 30);
  EXPECT_EQ(boom->getIsoLayer(), LogicEffectData::kIsoLayerTop);
  EXPECT_EQ(LogicDataTables::getEffectByName("Puff", nullptr)->getIsoLayer(),
            LogicEffectData::kIsoLayerObjects);
  auto* fizz = LogicDataTables::getEffectByName("Fizz", nullptr);
  // "middle" is not one of the layer names the reader knows, so the test expects the default layer
  // instead of an error.
  EXPECT_EQ(fizz->getIsoLayer(), LogicEffectData::kIsoLayerDefault);
  EXPECT_EQ(fizz->getParticleEmitterCount(), 0);
  // Fizz has no sounds, so asking for index 0 is out of range and raises a fatal error instead of
  // returning an empty string.
  EXPECT_THROW(fizz->getSound(0), test::FatalError);
  // Only the unresolved Smog is expected to warn; the empty cells of Boom's continuation lines and
  // the unknown layer name log nothing.
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "CSV row (Fizz) has an invalid reference (Smog)");
}

TEST_F(EffectResourceDataTest, EmitterColumns) {
  // The "None" row has a ParticleCount of 0 and reverses its rotation limits, and its second line
  // adds a second particle export name.
  data.files["csv/particle_emitters.csv"] =
      "Name,ParticleCount,EmissionTime,MinRotate,MaxRotate,StartScale,EndScale,Gravity,MinSpeed,"
      "StartZ,ParticleExportName\n"
      "String,int,int,int,int,int,int,int,int,int,String\n"
      "None,0,500,90,-90,,,-33,1,33,p1\n"
      ",,,,,,,,,,p2\n"
      "Four,4,500,-10,10,0,50,100,50,,\n";
  data.load();
  auto* none = row<LogicParticleEmitterData>(LogicDataType::kParticleEmitter, "None");
  auto* four = row<LogicParticleEmitterData>(LogicDataType::kParticleEmitter, "Four");
  EXPECT_EQ(none->getEmissionInterval(), 0);
  // The interval is EmissionTime divided by ParticleCount, so 500 / 4 = 125 for Four, and a count
  // of 0 gives 0 instead of a division.
  EXPECT_EQ(four->getEmissionInterval(), 125);
  // Limits given as 90 and -90 are swapped so that the minimum is never above the maximum.
  EXPECT_EQ(none->getMinRotate(), -90);
  EXPECT_EQ(none->getMaxRotate(), 90);
  // Empty scale cells give 100, while Four's explicit 0 stays 0.
  EXPECT_EQ(none->getStartScale(), 100);
  EXPECT_EQ(none->getEndScale(), 100);
  EXPECT_EQ(four->getStartScale(), 0);
  EXPECT_EQ(four->getEndScale(), 50);
  // Gravity, MinSpeed and StartZ are scaled by 512 / 100 and the result is truncated toward zero.
  // For example, 100 → 512, 50 → 256, 33 → 168, -33 → -168 and 1 → 5.
  EXPECT_EQ(none->getGravity(), -168);
  EXPECT_EQ(none->getMinSpeed(), 5);
  EXPECT_EQ(none->getStartZ(), 168);
  EXPECT_EQ(four->getGravity(), 512);
  EXPECT_EQ(four->getMinSpeed(), 256);
  EXPECT_EQ(none->getParticleExportNameCount(), 2);
  // Running the reference pass a second time must not append the export names again, so the count
  // stays 2.
  LogicDataTables::createReferences();
  EXPECT_EQ(none->getParticleExportNameCount(), 2);
}

TEST_F(EffectResourceDataTest, ResourceRows) {
  // The effects table has only "Shine", so the "Glint" that Diamonds names as its StealEffect
  // cannot resolve.
  data.files["csv/effects.csv"] = "Name,SWF\nString,String\nShine,\n";
  data.files["csv/resources.csv"] =
      "Name,PremiumCurrency,CollectEffect,StealEffect,TextRed,HudInstanceName\n"
      "String,boolean,String,String,int,String\n"
      "Gold,,Shine,,255,hud_gold\nElixir,false,,,,\nDiamonds,true,,Glint,,\n";
  data.load();
  const LogicResourceData* gold = LogicDataTables::getGoldData();
  // Gold's empty PremiumCurrency cell reads as false.
  EXPECT_FALSE(gold->isPremiumCurrency());
  EXPECT_EQ(gold->getCollectEffect(), LogicDataTables::getEffectByName("Shine", nullptr));
  // An empty effect cell gives nullptr without a warning, while Diamonds' unresolved Glint gives
  // nullptr with one warning.
  EXPECT_EQ(gold->getStealEffect(), nullptr);
  EXPECT_EQ(gold->getTextRed(), 255);
  EXPECT_EQ(gold->getHudInstanceName(), String("hud_gold"));
  EXPECT_TRUE(LogicDataTables::getDiamondsData()->isPremiumCurrency());
  EXPECT_EQ(LogicDataTables::getDiamondsData()->getStealEffect(), nullptr);
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "CSV row (Diamonds) has an invalid reference (Glint)");
}

TEST_F(EffectResourceDataTest, SmallRows) {
  data.files["csv/building_classes.csv"] =
      "Name,CanBuy,ShopCategoryArmy\nString,boolean,boolean\nWorker,true,\nWall,,true\n";
  data.files["csv/alliance_portal.csv"] =
      "Name,SWF,ExportName,IconSWF,IconExportName,Width,Height\n"
      "String,String,String,String,String,int,int\nPortal,sc/p.sc,portal,sc/i.sc,icon,3,2\n";
  data.files["csv/billing_packages.csv"] =
      "Name,Diamonds,USD,Disabled\nString,int,int,boolean\nSmall,80,199,\nOld,10,99,true\n";
  data.files["csv/shields.csv"] = "Name,TimeH,Diamonds\nString,int,int\nDay,24,100\n";
  data.files["csv/alliance_badges.csv"] =
      "Name,IconSWF,IconExportName\nString,String,String\nOak,sc/b.sc,badge_oak\n";
  data.files["csv/resource_packs.csv"] =
      "Name,Resource,CapacityPercentage\nString,String,int\n"
      "Fill,Gold,100\nQuarter,Gold,25\nTenth,Elixir,10\nLost,Ore,10\nBlank,,10\n";
  data.load();
  auto* worker = LogicDataTables::getBuildingClassByName("Worker", nullptr);
  // No column marks a class as a worker or a wall; the test expects isWorker and isWall to follow
  // the row names "Worker" and "Wall".
  EXPECT_TRUE(worker->isWorker());
  EXPECT_TRUE(worker->canBuy());
  EXPECT_TRUE(LogicDataTables::getBuildingClassByName("Wall", nullptr)->isWall());
  EXPECT_TRUE(LogicDataTables::getBuildingClassByName("Wall", nullptr)->isShopCategoryArmy());

  auto* portal = LogicDataTables::getAlliancePortalByName("Portal", nullptr);
  EXPECT_EQ(portal->getIconSWF(0), String("sc/p.sc"));
  EXPECT_EQ(portal->getIconExportName(0), String("portal"));
  EXPECT_EQ(portal->getWidth(), 3);

  EXPECT_TRUE(LogicDataTables::getBillingPackageByName("Small", nullptr)->isEnabled());
  // Disabled set to true makes isEnabled false, and an empty Disabled cell leaves the package
  // enabled.
  EXPECT_FALSE(LogicDataTables::getBillingPackageByName("Old", nullptr)->isEnabled());
  EXPECT_EQ(LogicDataTables::getBillingPackageByName("Small", nullptr)->getUSD(), 199);
  EXPECT_EQ(row<LogicShieldData>(LogicDataType::kShield, "Day")->getTimeH(), 24);
  auto* badge = row<LogicAllianceBadgeData>(LogicDataType::kAllianceBadge, "Oak");
  EXPECT_TRUE(badge->isAllianceBadge());
  EXPECT_EQ(badge->getIconExportName(0), String("badge_oak"));

  auto* fill = row<LogicResourcePackData>(LogicDataType::kResourcePack, "Fill");
  auto* quarter = row<LogicResourcePackData>(LogicDataType::kResourcePack, "Quarter");
  auto* tenth = row<LogicResourcePackData>(LogicDataType::kResourcePack, "Tenth");
  EXPECT_EQ(fill->getResource(), LogicDataTables::getGoldData());
  // An unknown resource name ("Ore") gives nullptr plus a warning, and an empty cell ("Blank")
  // gives nullptr silently.
  EXPECT_EQ(row<LogicResourcePackData>(LogicDataType::kResourcePack, "Lost")->getResource(),
            nullptr);
  EXPECT_EQ(row<LogicResourcePackData>(LogicDataType::kResourcePack, "Blank")->getResource(),
            nullptr);
  // getResourceAmount and isAvailable read resourceCount and resourceCap from this avatar. The
  // loop therefore only sets those two fields per case, and the avatar is reused across cases.
  test::TestAvatar avatar;
  struct Case {
    const LogicResourcePackData* pack;
    int32_t count;
    int32_t cap;
    int32_t amount;
    bool available;
  } cases[] = {
      {fill, 1200, 5000, 3800, true},
      {quarter, 1200, 5000, 1250, true},
      {fill, 5000, 5000, 0, false},
      {tenth, 4800, 5000, 500, false},
      {tenth, 5000, 5000, 500, true},
      {tenth, 0, 5, 0, false},
      // A storage of more than 21 million still gets its share (the product is widened).
      {quarter, 0, 100000000, 25000000, true},
  };
  // The 100 % pack gives what the storage lacks, 5000 - 1200 = 3800. The other packs give their
  // share of the cap, 5000 * 25 / 100 = 1250, even where that is more than the free space (500 at
  // 4800 / 5000). A cap of 5 gives 5 * 10 / 100 = 0.
  for (const Case& c : cases) {
    avatar.resourceCount = c.count;
    avatar.resourceCap = c.cap;
    EXPECT_EQ(c.pack->getResourceAmount(&avatar), c.amount) << c.count << "/" << c.cap;
    EXPECT_EQ(c.pack->isAvailable(&avatar), c.available) << c.count << "/" << c.cap;
  }
  // Only Lost's "Ore" is expected to warn; Blank's empty cell adds nothing.
  auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "CSV row (Lost) has an invalid reference (Ore)");
}

}  // namespace
}  // namespace ostrel
