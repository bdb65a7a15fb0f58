// The profile picture: a path asked for once, the file waited for, the placeholder replaced
// exactly once at the first frame the picture's texture is there, no texture while hidden.
#include "client/gui/avatar_profile_picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/image_cache.h"
#include "common/ostrel/flash/movie_clip.h"
#include "tests/client/gui/gui_test_support.h"
#include "tests/support/content_folder.h"

namespace ostrel {
namespace {

// Answers the picture's file; counts the questions.
class Paths : public ProfilePicturePaths {
 public:
  String getPicturePath(const LogicLong& userId) override {
    ++asked;
    const std::string file = path + "/profile_pic_" + std::to_string(userId.getHigherInt()) + "-" +
                             std::to_string(userId.getLowerInt());
    return String(file.c_str());
  }
  std::string path;
  int asked = 0;
};

class AvatarProfilePictureTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    test::ScBuilder sc;
    sc.exportAs("row", sc.clip({{sc.shape(0, 0, 200, 60), std::nullopt},
                                {sc.shape(0, 0, 48, 48), "picture", 6, 6}}));
    load({{"sc/ui.sc", sc.bytes()}});
    paths.path = folder.outside().string();
  }
  void frame(AvatarProfilePicture& picture, bool visible) {
    picture.prepareDraw(cache, visible);
    picture.update(cache, visible);
    cache.update();
    cache.resetUsage();
  }
  test::ContentFolder folder;
  Paths paths;
  ImageCache cache;
};

TEST_F(AvatarProfilePictureTest, ThePlaceholderIsReplacedOnceTheTextureIsThere) {
  std::unique_ptr<MovieClip> row(clips->getMovieClip("sc/ui.sc", "row"));
  DisplayObject* placeholder = row->getChildByName("picture");
  ASSERT_NE(placeholder, nullptr);
  auto* picture = new AvatarProfilePicture(&paths, LogicLong(0, 7), placeholder);

  // No file yet (no picture address, or the download has not come): the placeholder stays.
  for (int i = 0; i < 3; ++i) frame(*picture, true);
  EXPECT_EQ(paths.asked, 1);
  EXPECT_FALSE(picture->isLoaded());
  EXPECT_EQ(row->getChildByName("picture"), placeholder);
  EXPECT_FALSE(picture->hasQuad());

  test::writePatternPng(folder.outside("profile_pic_0-7"), 16, 16);
  frame(*picture, true);  // the file is seen and asked for
  EXPECT_TRUE(picture->isLoaded());
  EXPECT_EQ(row->getChildByName("picture"), placeholder);
  frame(*picture, true);  // the texture is there: the picture takes the placeholder's place
  EXPECT_TRUE(picture->hasQuad());
  EXPECT_EQ(picture->getPlaceholder(), nullptr);
  EXPECT_EQ(row->getChildByName("picture"), picture);
  EXPECT_FLOAT_EQ(picture->getX(), 6.0f);
  EXPECT_FLOAT_EQ(picture->getCommand(0)->getX(2), 48.0f);
  EXPECT_NE(picture->getCommand(0)->getTexture(), nullptr);
  for (int i = 0; i < 3; ++i) frame(*picture, true);
  EXPECT_EQ(row->getChildByName("picture"), picture);
  EXPECT_EQ(paths.asked, 1);

  // Hidden: the quad stays, without texture.
  frame(*picture, false);
  EXPECT_TRUE(picture->hasQuad());
  EXPECT_EQ(picture->getCommand(0)->getTexture(), nullptr);
  frame(*picture, true);
  frame(*picture, true);
  EXPECT_NE(picture->getCommand(0)->getTexture(), nullptr);
  // The picture leaves the row's clip when the row deletes it first.
  delete picture;
  EXPECT_EQ(row->getChildByName("picture"), nullptr);
  cache.update();
}

}  // namespace
}  // namespace ostrel
