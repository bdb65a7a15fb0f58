// The asset files the build compiles from content/src load through the resource manager with
// the project's fonts, and their exports draw on the Stage.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/text_field.h"
#include "common/ostrel/resource_manager.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/flash/display_test_support.h"
#include "tests/common/ostrel/flash/swf_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/project_paths.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel {
namespace {

class Listener : public ResourceListener {
 public:
  void onResourcesLoaded() override {}
};

class AssetContentTest : public test::WarningLogTest {
 protected:
  void SetUp() override {
    WarningLogTest::SetUp();
    Stage::createInstance();
    stage = Stage::getInstance();
    FontManager::createInstance();
  }
  void TearDown() override {
    stage->getRoot()->removeAllChildren();
    listener.reset();
    ResourceManager::destroy();
    FontManager::destroyInstance();
    Stage::destroyInstance();
    WarningLogTest::TearDown();
  }
  void loadAll(const char* root, std::initializer_list<const char*> files) {
    ResourceManager::init(new DisplayLoaderFactory(), root);
    listener = std::make_unique<Listener>();
    for (const char* f : files) listener->addFile(f);
    listener->startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }
  std::vector<StageVertex> frame(float dt = 1.0f / 60.0f) {
    gl.clear();
    stage->beginFrame(0, 0, 1000, 1000);
    stage->render(dt, false);
    stage->endFrame();
    return test::lastFrameVertices(gl);
  }

  test::RecordingGl gl;
  Stage* stage = nullptr;
  std::unique_ptr<Listener> listener;
};

TEST_F(AssetContentTest, LoaderMakesClipsAndReportsWhatItCannot) {
  test::ContentFolder folder;
  test::writeFile(folder.content("sc/test.sc"), contentkit::scCompile(test::sampleFile()));
  test::writeFile(folder.content("sc/bad.sc"), std::string("not an asset file"));
  loadAll(folder.content().c_str(), {"sc/test.sc", "sc/bad.sc"});
  takeWarnings();

  std::unique_ptr<MovieClip> clip(ResourceManager::getMovieClip("sc/test.sc", "button"));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->getTotalFrames(), 3);
  EXPECT_EQ(ResourceManager::getSWF("sc/test.sc")->getExportCount(), 3);

  // A rejected file stays loaded but empty: its clips are null with a warning.
  EXPECT_TRUE(ResourceManager::isResourceLoaded("sc/bad.sc"));
  EXPECT_EQ(ResourceManager::getMovieClip("sc/bad.sc", "button"), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1], "Unable to create MovieClip, export name button, file name sc/bad.sc");

  // A second load of the same loader reads nothing again.
  auto* loader = static_cast<DataLoaderFlash*>(ResourceManager::getResource("sc/test.sc"));
  HalvaneSWF* before = loader->getSWF();
  loader->loadFile(folder.content("sc/bad.sc").c_str());
  EXPECT_EQ(loader->getSWF(), before);
  EXPECT_TRUE(before->isLoaded());
  clip.reset();

  test::ScopedFatalThrow fatal;
  EXPECT_THROW(ResourceManager::getSWF("sc/never.sc"), test::FatalError);
}

// A clip keeps its asset file alive: reloading or unloading the file while the clip lives
// leaves the old file (its timelines and textures) to the clip until the clip is deleted, and
// new clips come from the new file. Under AddressSanitizer a file freed under the clip fails.
TEST_F(AssetContentTest, AClipOutlivesTheReloadAndTheUnloadOfItsFile) {
  test::ContentFolder folder;
  test::writeFile(folder.content("sc/test.sc"), contentkit::scCompile(test::sampleFile()));
  loadAll(folder.content().c_str(), {"sc/test.sc"});
  std::unique_ptr<MovieClip> clip(ResourceManager::getMovieClip("sc/test.sc", "button"));
  ASSERT_NE(clip, nullptr);
  stage->addChild(clip.get());
  const std::vector<StageVertex> before = frame();
  ASSERT_FALSE(before.empty());
  HalvaneSWF* oldFile = ResourceManager::getSWF("sc/test.sc");
  EXPECT_EQ(oldFile->getHoldCount(), 1);

  ResourceManager::loadResource("sc/test.sc");  // reload: a new loader replaces the old one
  HalvaneSWF* newFile = ResourceManager::getSWF("sc/test.sc");
  EXPECT_NE(newFile, oldFile);
  EXPECT_EQ(clip->getHeldFile(), oldFile);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frame().size(), before.size());  // plays on
  std::unique_ptr<MovieClip> fresh(ResourceManager::getMovieClip("sc/test.sc", "button"));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->getHeldFile(), newFile);

  ResourceManager::unloadResource("sc/test.sc");
  EXPECT_FALSE(ResourceManager::isResourceLoaded("sc/test.sc"));
  EXPECT_EQ(frame().size(), before.size());
  stage->getRoot()->removeAllChildren();
  clip.reset();   // frees the old file
  fresh.reset();  // frees the new one
}

// The art's colours are in its textures: a clip that tints a shape with a coloured multiplier
// keeps that colour through the greyscale look of a greyed button or item (the shader greys the
// texture, then multiplies), so a greyed upgrade button drew green. A grey multiplier (a
// pressed button's darkening) or one of alpha alone is fine.
TEST(ArtSources, NoClipTintsItsShapesWithAColour) {
  namespace fs = std::filesystem;
  const fs::path sources = fs::path(test_support::projectSourceDir()) / "content" / "src";
  int32_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(sources)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    std::ifstream in(entry.path());
    const nlohmann::json art = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(art.is_discarded()) << entry.path();
    const std::string file = fs::relative(entry.path(), sources).string();
    if (art.contains("colorTransforms")) {
      for (const nlohmann::json& transform : art["colorTransforms"]) {
        if (!transform.contains("mul")) continue;
        const nlohmann::json& mul = transform["mul"];
        EXPECT_TRUE(mul[0] == mul[1] && mul[1] == mul[2])
            << file << ": colour transform " << transform.value("name", "") << " tints " << mul;
      }
    }
    if (!art.contains("movieClips")) continue;
    for (const nlohmann::json& clip : art["movieClips"]) {
      if (!clip.contains("frames")) continue;
      for (const nlohmann::json& frame : clip["frames"]) {
        if (!frame.contains("place")) continue;
        for (const nlohmann::json& place : frame["place"]) {
          if (!place.is_array() || place.size() < 3 || !place[2].is_object() ||
              !place[2].contains("mul")) {
            continue;
          }
          const nlohmann::json& mul = place[2]["mul"];
          EXPECT_TRUE(mul[0] == mul[1] && mul[1] == mul[2])
              << file << ": clip " << clip.value("id", -1) << " tints its child " << place[0]
              << " with " << mul;
        }
      }
    }
  }
  EXPECT_GT(files, 10) << sources;
}

TEST_F(AssetContentTest, TheCompiledContentDraws) {
  loadAll(test_support::builtContentDir().c_str(),
          {"font/font_0.fnt", "font/font_1.fnt", "sc/ui.sc", "sc/loading.sc"});
  EXPECT_TRUE(takeWarnings().empty());
  HalvaneSWF* ui = ResourceManager::getSWF("sc/ui.sc");
  ASSERT_TRUE(ui->isLoaded());
  // The five textures of its source, those of its fragments (content/src/ui/, which grow with
  // the windows), one page of the icons the data set names in it and one of their opaque
  // middles (drawn without blending).
  EXPECT_GE(ui->getTextureCount(), 7);
  std::unique_ptr<MovieClip> icon(ResourceManager::getMovieClip("sc/ui.sc", "icon_gold"));
  EXPECT_NE(icon, nullptr);

  std::unique_ptr<MovieClip> popup(ResourceManager::getMovieClip("sc/ui.sc", "popup"));
  ASSERT_NE(popup, nullptr);
  popup->setXY(100, 100);
  stage->addChild(popup.get());
  std::vector<StageVertex> v = frame();
  // Background, badge, spinner dot, button face and the glyphs of "Village", "0" and "OK".
  const size_t shapes = 4 * 4;
  const size_t glyphs = 4 * (7 + 1 + 2);
  EXPECT_EQ(v.size(), shapes + glyphs);
  TextField* title = popup->getTextFieldByName("title");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(title->getFont(), nullptr);
  EXPECT_TRUE(title->getFont()->isBold());
  EXPECT_GT(title->getTextWidth(), 50.0f);

  MovieClip* button = popup->getMovieClipByName("button_ok");
  ASSERT_NE(button, nullptr);
  button->gotoAndStop("Clicked");
  EXPECT_EQ(button->getChildCount(), 3);
  v = frame();
  EXPECT_EQ(v.size(), shapes + 4 + glyphs);

  TextField* counter = popup->getTextFieldByName("counter");
  counter->setNumber(1234567, 1);
  v = frame();
  EXPECT_EQ(v.size(), shapes + 4 + 4 * (7 + 9 + 2));
  EXPECT_TRUE(takeWarnings().empty());
  stage->getRoot()->removeAllChildren();
  popup.reset();

  std::unique_ptr<MovieClip> loading(
      ResourceManager::getMovieClip("sc/loading.sc", "loading_screen"));
  ASSERT_NE(loading, nullptr);
  // The loading screen's bar: 20 frames from empty to full, with its status text.
  MovieClip* bar = loading->getMovieClipByName("loading_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getTotalFrames(), 20);
  EXPECT_NE(bar->getTextFieldByName("text"), nullptr);
}

}  // namespace
}  // namespace ostrel
