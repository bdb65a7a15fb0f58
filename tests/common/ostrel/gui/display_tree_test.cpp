// The display list written as text: what the end-to-end tests read of the screen.
#include "common/ostrel/gui/display_tree.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "common/ostrel/flash/text_field.h"
#include "tests/common/ostrel/gui/widget_test_support.h"

namespace ostrel {
namespace {

using nlohmann::json;

class DisplayTreeTest : public test::WidgetTest {};

// Under the Stage's root: a clip with two named faces, a disabled button, a text field whose
// text needs escaping, and a hidden sprite with a leaf.
TEST_F(DisplayTreeTest, EveryObjectIsWrittenWithItsNameVisibilityTextAndBounds) {
  std::unique_ptr<MovieClip> screen(swf->createMovieClip("screen"));
  screen->setXY(10, 20);
  stage->addChild(screen.get());
  CustomButton button;
  button.setMovieClip(face(), false);
  button.setName(String("buy"));
  button.setEnabled(false);
  button.setXY(300, 200);
  stage->addChild(&button);
  TextField text;
  text.setText(String("say \"hi\"\\\n\x01"));
  stage->addChild(&text);
  Sprite hidden;
  hidden.setVisible(false);
  test::QuadLeaf leaf(10, 10);
  hidden.addChild(&leaf);
  stage->addChild(&hidden);
  frame();

  const std::string text_out = describeDisplayTree(stage->getRoot());
  const json tree = json::parse(text_out, nullptr, false);
  ASSERT_TRUE(tree.is_array()) << text_out;
  // The root, the clip and its two faces (each a clip with a shape), the button (its face
  // inside), the text field, the hidden sprite and its leaf.
  ASSERT_GE(tree.size(), 9u) << text_out;
  for (size_t i = 0; i < tree.size(); ++i) {
    EXPECT_EQ(tree[i]["i"], i);
    if (i > 0) {
      EXPECT_LT(tree[i]["parent"].get<int>(), static_cast<int>(i)) << "depth first";
    }
  }
  EXPECT_EQ(tree[0]["parent"], -1);
  auto find = [&](const char* key, const char* value) -> const json* {
    for (const json& node : tree) {
      if (node.contains(key) && node[key] == value) return &node;
    }
    return nullptr;
  };

  const json* clip = find("export", "screen");
  ASSERT_NE(clip, nullptr) << text_out;
  EXPECT_EQ((*clip)["class"], "MovieClip");
  EXPECT_EQ((*clip)["parent"], 0);
  const json* ok = find("name", "ok");
  const json* cancel = find("name", "cancel");
  ASSERT_TRUE(ok != nullptr && cancel != nullptr) << text_out;
  EXPECT_EQ((*ok)["parent"], (*clip)["i"]);
  EXPECT_EQ((*ok)["class"], "MovieClip");
  // Stage bounds: the face's 100 x 100 shape at the clip's place.
  EXPECT_EQ((*ok)["bounds"], json::parse("[10,20,110,120]"));

  const json* buy = find("name", "buy");
  ASSERT_NE(buy, nullptr) << text_out;
  EXPECT_EQ((*buy)["class"], "CustomButton");
  EXPECT_EQ((*buy)["enabled"], false);
  EXPECT_EQ((*buy)["shown"], true);
  EXPECT_EQ((*buy)["bounds"], json::parse("[300,200,400,300]"));
  EXPECT_FALSE((*clip).contains("enabled")) << "only buttons are enabled or not";

  const json* field = find("class", "TextField");
  ASSERT_NE(field, nullptr) << text_out;
  EXPECT_EQ((*field)["text"], "say \"hi\"\\\n\x01");
  EXPECT_FALSE((*clip).contains("text"));

  int hiddenIndex = -1;
  for (const json& node : tree) {
    if (node["class"] == "Sprite" && node["visible"] == false) hiddenIndex = node["i"];
  }
  ASSERT_GE(hiddenIndex, 0) << text_out;
  EXPECT_EQ(tree[hiddenIndex]["shown"], false);
  EXPECT_FALSE(tree[hiddenIndex].contains("bounds"));
  const json& under = tree[hiddenIndex + 1];
  EXPECT_EQ(under["parent"], hiddenIndex);
  EXPECT_EQ(under["class"], "test::QuadLeaf");
  EXPECT_EQ(under["visible"], true);
  EXPECT_EQ(under["shown"], false) << "a visible object under a hidden one is not shown";
  EXPECT_FALSE(under.contains("bounds"));

  stage->getRoot()->removeAllChildren();
}

TEST_F(DisplayTreeTest, NoRootIsAnEmptyList) {
  EXPECT_EQ(json::parse(describeDisplayTree(nullptr)), json::array());
}

}  // namespace
}  // namespace ostrel
