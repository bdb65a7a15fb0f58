// The home record: its wire form, replacing what it holds, and bodies it must refuse.
#include <gtest/gtest.h>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/home/logic_client_home.h"
#include "logic/home/logic_home_change_listener.h"
#include "tests/logic/avatar/avatar_test_support.h"

namespace ostrel {
namespace {

TEST(ClientHomeTest, FreshHomeEncodesIdNullJsonAndThreeZeros) {
  LogicClientHome home;
  ByteStream stream;
  home.encode(stream);
  const uint8_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                              0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0};
  ASSERT_EQ(stream.getLength(), static_cast<int32_t>(sizeof(expected)));
  for (size_t i = 0; i < sizeof(expected); ++i) EXPECT_EQ(stream.getByteArray()[i], expected[i]);
  // A fresh record already holds a change listener but no JSON text; destruct clears both the
  // listener and the id, and every test here calls it before the record goes out of scope.
  EXPECT_NE(home.getChangeListener(), nullptr);
  EXPECT_EQ(home.getHomeJSON(), nullptr);
  home.destruct();
}

TEST(ClientHomeTest, DecodeReplacesIdAndJson) {
  test::Body body;
  // The body gives the id as (7, -2), then the text, the shield of 3600 seconds and two more ints,
  // 11 and -12, that decode keeps and encode writes back.
  body.i(7).i(-2).s("{\"buildings\":[]}").i(3600).i(11).i(-12);
  LogicClientHome home;
  // The text held before is replaced by the decoded one.
  home.setHomeJSON(new String("old"));
  home.decode(body.stream());
  ASSERT_FALSE(body.stream().hasReadError());
  EXPECT_EQ(*home.getHomeId(), LogicLong(7, -2));
  ASSERT_NE(home.getHomeJSON(), nullptr);
  EXPECT_EQ(*home.getHomeJSON(), String("{\"buildings\":[]}"));
  EXPECT_EQ(home.getShieldDurationSeconds(), 3600);

  // Encoding gives the same bytes back (the two carried ints included).
  ByteStream again;
  home.encode(again);
  EXPECT_EQ(test::writtenBytes(again), body.bytes());

  // A null JSON replaces the text; a destructed home decodes again.
  test::Body nullJson;
  // s(nullptr) writes the null-string marker, so decoding it leaves the record with no text.
  nullJson.i(0).i(1).s(nullptr).i(0).i(0).i(0);
  home.decode(nullJson.stream());
  EXPECT_EQ(home.getHomeJSON(), nullptr);
  home.destruct();
  EXPECT_EQ(home.getChangeListener(), nullptr);
  EXPECT_EQ(home.getHomeId(), nullptr);
  // Rewinding the first body lets the destructed record decode the same bytes and get its id back.
  body.stream().resetOffset();
  home.decode(body.stream());
  EXPECT_EQ(*home.getHomeId(), LogicLong(7, -2));
  home.destruct();
}

// The game server makes its home records with the setters: they give the record of their values
// (the third int stays 0).
TEST(ClientHomeTest, SettersGiveTheRecordOfTheirValues) {
  LogicClientHome home;
  home.setHomeId(new LogicLong(0, 42));
  home.setHomeJSON(new String("{}"));
  home.setShieldDurationSeconds(3600);
  // The value set here is the fifth int of the record, between the shield and the trailing zero.
  home.setHomeValue2(120);
  ByteStream stream;
  home.encode(stream);
  test::Body expected;
  expected.i(0).i(42).s("{}").i(3600).i(120).i(0);
  EXPECT_EQ(test::writtenBytes(stream), expected.bytes());
  EXPECT_EQ(home.getHomeValue2(), 120);
  home.destruct();
}

TEST(ClientHomeTest, SettingTheHeldJsonAgainKeepsIt) {
  LogicClientHome home;
  auto* json = new String("{}");
  home.setHomeJSON(json);
  home.setHomeJSON(json);  // the same text: not freed
  EXPECT_EQ(*home.getHomeJSON(), String("{}"));
  // Setting null drops the held text.
  home.setHomeJSON(nullptr);
  EXPECT_EQ(home.getHomeJSON(), nullptr);
  home.destruct();
}

TEST(ClientHomeTest, CopyToMakesAnEqualHome) {
  test::Body body;
  body.i(1).i(2).s("{}").i(30).i(4).i(5);
  LogicClientHome home;
  home.decode(body.stream());
  LogicClientHome copy;
  // copyTo fills an empty record with the id, the text and the shield of the decoded one.
  home.copyTo(copy);
  EXPECT_EQ(*copy.getHomeId(), LogicLong(1, 2));
  EXPECT_EQ(*copy.getHomeJSON(), String("{}"));
  EXPECT_EQ(copy.getShieldDurationSeconds(), 30);
  home.destruct();
  copy.destruct();
}

TEST(ClientHomeTest, MalformedBodiesFailTheDecode) {
  struct Case {
    const char* name;
    test::Body body;
  };
  // Each body stops or goes wrong at a different field: nothing at all, the id with no text after
  // it, a length of -5 that is not the -1 null marker, and only two of the three closing ints.
  Case cases[4] = {{"empty", {}}, {"id only", {}}, {"negative length", {}}, {"cut ints", {}}};
  cases[1].body.i(1).i(2);
  cases[2].body.i(1).i(2).i(-5).i(0).i(0).i(0);
  cases[3].body.i(1).i(2).s("{}").i(0).i(0);
  for (Case& c : cases) {
    LogicClientHome home;
    ByteStream& stream = c.body.stream();
    home.decode(stream);
    EXPECT_TRUE(stream.hasReadError()) << c.name;
    home.destruct();
  }
}

}  // namespace
}  // namespace ostrel
