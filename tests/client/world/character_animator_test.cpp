// The character animator over an animation set of the data tables and clips of a generated
// ".sc" file: facing sectors and mirroring, actions and variations, frames and endings.
#include "client/world/character_animator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "client/world/world_random.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "logic/data/logic_animation_data.h"
#include "logic/data/logic_data_tables.h"
#include "tests/logic/data/data_test_support.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel {
namespace {

// Clips of 6 frames (walk, idle: looping) and 4 frames (attack, die), each with the figure's
// label as its child "label" in every frame.
const char* const kExports[] = {"w_1", "w_2", "w_3", "i1", "i2", "a1", "d_1", "d_2", "d_3"};

// Builds a "Brute" animation set from a CSV and a generated ".sc" file with one clip per export,
// loaded into a HalvaneSWF. make() then builds an animator whose clip source creates clips by
// export name and records each clip's name, so shown() can report which clip is up.
class AnimatorTest : public test::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // The row with an empty name adds a second idle variation, "i2", with weight 3. Directional
    // rows such as walk's "w" are matched by the "_1" to "_3" exports. "celebrate" names an export
    // that no clip has.
    data.files["csv/animations.csv"] =
        "Brute\n"
        ",Name,ExportName,HasDirections,VariationWeight,Looping,ActionFrame\n"
        ",String,String,boolean,int,boolean,int\n"
        ",walk,w,true,1,true,0\n"
        ",idle,i1,false,1,true,0\n"
        ",,i2,false,3,,\n"
        ",attack,a1,false,1,false,2\n"
        ",die,d,true,1,false,0\n"
        ",celebrate,missing,false,1,true,0\n";
    data.load();
    set = LogicDataTables::getAnimationByName("Brute");
    ASSERT_NE(set, nullptr);

    contentkit::ScFile file;
    // Clip 100 is the label. Each figure clip adds it as a child named "label", and every frame
    // gets one placement so the label shows in each frame.
    contentkit::ScMovieClip label;
    label.id = 100;
    label.frames.resize(1);
    file.movieClips.push_back(label);
    int16_t id = 1;
    for (const char* name : kExports) {
      contentkit::ScMovieClip clip;
      clip.id = id;
      // Clips starting with 'a' or 'd' get 4 frames and all others get 6, as the export list
      // describes.
      const size_t frames = (name[0] == 'a' || name[0] == 'd') ? 4 : 6;
      clip.children.push_back({label.id, std::string("label")});
      clip.frames.resize(frames);
      for (auto& frame : clip.frames) frame.placements.push_back({0, -1, -1});
      file.movieClips.push_back(clip);
      // Ids run from 1 to 9 in export order, below the label's id of 100.
      file.exports.push_back({name, id});
      ++id;
    }
    const std::vector<uint8_t> content = contentkit::scContent(file);
    swf = std::make_unique<HalvaneSWF>();
    ASSERT_TRUE(swf->loadContent("sc/characters.sc", content.data(), content.size()));
  }
  void TearDown() override {
    // The animator is released before the SWF that created its clips.
    animator.reset();
    swf.reset();
    DataTest::TearDown();
  }

  CharacterAnimator* make() {
    animator = std::make_unique<CharacterAnimator>(set, random, [this](const String& name) {
      MovieClip* clip = nullptr;
      for (const char* e : kExports) {
        // Names outside kExports, such as "missing", leave the clip null, so no name is recorded.
        if (name == String(e)) clip = swf->createMovieClip(e);
      }
      if (clip != nullptr) names[clip] = name.c_str();
      return clip;
    });
    return animator.get();
  }
  std::string shown() const {
    MovieClip* clip = animator->getCurrentClip();
    return clip == nullptr ? "none" : names.at(clip);
  }

  const LogicDataTable* set = nullptr;
  std::unique_ptr<HalvaneSWF> swf;
  WorldRandom random{3};
  std::map<const MovieClip*, std::string> names;
  std::unique_ptr<CharacterAnimator> animator;
};

TEST(CharacterSectors, AnglesToSectors) {
  struct Case {
    int32_t angle, sector;
  };
  // The sector boundaries fall at -135, -75, -15, 45, 105 and 165, so each sector spans 60
  // degrees. Angles wrap: 405 acts as 45 (sector 3) and -495 acts as -135 (sector 0).
  for (const Case& c : {Case{45, 3}, Case{44, 2}, Case{-136, 5}, Case{-135, 0}, Case{-76, 0},
                        Case{-75, 1}, Case{-16, 1}, Case{-15, 2}, Case{104, 3}, Case{105, 4},
                        Case{164, 4}, Case{165, 5}, Case{224, 5}, Case{405, 3}, Case{-495, 0}}) {
    EXPECT_EQ(CharacterAnimator::sectorOf(c.angle), c.sector) << c.angle;
  }
}

TEST_F(AnimatorTest, DirectionalClipsAndMirroring) {
  CharacterAnimator* a = make();
  EXPECT_EQ(a->getActionType(), LogicAnimationData::kActionWalk);
  struct Case {
    int32_t angle;
    const char* clip;
    float scaleX;
  };
  // Sectors 3, 4 and 5 reuse the clips of sectors 2, 1 and 0 mirrored: 45 shows w_3 flipped, 120
  // shows w_2 flipped and -136 shows w_1 flipped.
  for (const Case& c : {Case{45, "w_3", -1.0f}, Case{44, "w_3", 1.0f}, Case{-100, "w_1", 1.0f},
                        Case{-136, "w_1", -1.0f}, Case{-50, "w_2", 1.0f}, Case{120, "w_2", -1.0f}}) {
    a->update(0.0f, c.angle);
    EXPECT_EQ(shown(), c.clip) << c.angle;
    EXPECT_EQ(a->getCurrentClip()->getScaleX(), c.scaleX) << c.angle;
    EXPECT_EQ(a->getCurrentClip()->getParent(), a);
    EXPECT_EQ(a->getChildCount(), 1);
    // The label reads the right way round on a mirrored figure too, frame after frame.
    for (int32_t frame = 0; frame < 3; ++frame) {
      const DisplayObject* text = a->getCurrentClip()->getChildByName("label");
      ASSERT_NE(text, nullptr);
      // The label's own scale undoes the figure's flip, so the product stays 1.
      EXPECT_EQ(a->getCurrentClip()->getScaleX() * text->getScaleX(), 1.0f) << c.angle;
      a->update(1.0f / 24.0f, c.angle);
    }
  }
  a->setNoMirroring(true);
  a->update(0.0f, 45);
  EXPECT_EQ(a->getCurrentClip()->getScaleX(), 1.0f);
  EXPECT_EQ(a->getCurrentClip()->getChildByName("label")->getScaleX(), 1.0f);
}

TEST_F(AnimatorTest, SingleClipIsMirroredOnTheFarSide) {
  CharacterAnimator* a = make();
  a->setAnimation(LogicAnimationData::kActionAttack, 0.0f);
  // A clip without directions reports sector 0 on the near side; at 45 degrees it reports sector 5
  // and is flipped, unless mirroring is off.
  a->update(0.0f, 44);
  EXPECT_EQ(shown(), "a1");
  EXPECT_EQ(a->getSector(), 0);
  EXPECT_EQ(a->getCurrentClip()->getScaleX(), 1.0f);
  a->update(0.0f, 45);
  EXPECT_EQ(a->getSector(), 5);
  EXPECT_EQ(a->getCurrentClip()->getScaleX(), -1.0f);
  a->setNoMirroring(true);
  a->update(0.0f, 45);
  EXPECT_EQ(a->getSector(), 0);
  EXPECT_EQ(a->getCurrentClip()->getScaleX(), 1.0f);
}

TEST_F(AnimatorTest, FramesEndingsAndRestarts) {
  CharacterAnimator* a = make();
  // Walk loops over 6 frames at 24 per second; dt 0 shows the current frame only.
  a->update(0.0f, 0);
  EXPECT_EQ(a->getTime(), 0.0f);
  for (int i = 0; i < 6; ++i) a->update(1.0f / 24.0f, 0);
  EXPECT_EQ(a->getCurrentClip()->getCurrentFrame(), 5);
  // The seventh step wraps a looping clip to frame 0 and resets its time to 0.
  a->update(1.0f / 24.0f, 0);  // past the end: wraps
  EXPECT_EQ(a->getCurrentClip()->getCurrentFrame(), 0);
  EXPECT_EQ(a->getTime(), 0.0f);
  EXPECT_FALSE(a->isFinished());

  // The same action again keeps its time.
  a->update(0.1f, 0);
  float t = a->getTime();
  // Asking for the running action again ignores the new start time of 0.5.
  a->setAnimation(LogicAnimationData::kActionWalk, 0.5f);
  EXPECT_EQ(a->getTime(), t);

  // A non-looping action starts at the given time and ends on its last frame.
  a->setAnimation(LogicAnimationData::kActionDie, 0.0f);
  // Ten steps run past the 4 frames, and the clip holds on its last frame.
  for (int i = 0; i < 10; ++i) a->update(1.0f / 24.0f, 0);
  EXPECT_TRUE(a->isFinished());
  EXPECT_EQ(shown(), "d_3");  // angle 0 is sector 2
  EXPECT_EQ(a->getCurrentClip()->getCurrentFrame(), 3);

  // An unknown action keeps the previous one.
  a->setAnimation(LogicAnimationData::kActionBusy, 0.0f);
  EXPECT_EQ(a->getActionType(), LogicAnimationData::kActionDie);
}

TEST_F(AnimatorTest, AttackSyncRestartsBeforeTheActionFrame) {
  CharacterAnimator* a = make();
  a->setAnimation(LogicAnimationData::kActionAttack, 0.05f);
  // Action frame 2: limit = -(2000 / 24) = -83 milliseconds.
  a->syncToAction(100, 183);
  EXPECT_EQ(a->getTime(), 0.05f);
  // These arguments give 100 - 183 = -83, which leaves the time alone, and 100 - 184 = -84, which
  // passes the limit and restarts the time at 0.
  a->syncToAction(100, 184);
  EXPECT_EQ(a->getTime(), 0.0f);
  for (int i = 0; i < 6; ++i) a->update(1.0f / 24.0f, 0);
  ASSERT_TRUE(a->isFinished());
  a->syncToAction(0, 1000);
  EXPECT_EQ(a->getTime(), 0.0f);
}

TEST_F(AnimatorTest, VariationsFollowTheirWeights) {
  CharacterAnimator* a = make();
  int32_t picks[2] = {0, 0};
  for (int i = 0; i < 4000; ++i) {
    // Switching to walk first makes each idle a change of action, so every pass picks a variation
    // again.
    a->setAnimation(LogicAnimationData::kActionWalk, 0.0f);
    a->setAnimation(LogicAnimationData::kActionIdle, 0.0f);
    ++picks[a->getVariation()];
  }
  // The weights 1 and 3 should give a 3:1 ratio over 4000 picks, within 0.3.
  EXPECT_NEAR(static_cast<double>(picks[1]) / picks[0], 3.0, 0.3);
  a->setRandomTime();
  EXPECT_GE(a->getTime(), 0.0f);
  EXPECT_LT(a->getTime(), 1.0f);
}

TEST_F(AnimatorTest, AMissingExportShowsNothing) {
  CharacterAnimator* a = make();
  a->update(0.0f, 0);
  ASSERT_NE(a->getCurrentClip(), nullptr);
  a->setAnimation(LogicAnimationData::kActionCelebrate, 0.0f);
  a->update(0.1f, 0);
  // The clip source returned null for "missing", so nothing is shown and no child is added.
  EXPECT_EQ(a->getCurrentClip(), nullptr);
  EXPECT_EQ(a->getChildCount(), 0);
  EXPECT_FALSE(a->isFinished());
}

}  // namespace
}  // namespace ostrel
