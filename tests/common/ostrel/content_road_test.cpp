// The content road end to end over a temporary content folder: files of every kind loaded
// through one listener in the queue's order, updated content shadowing shipped content, and the
// fingerprint check deleting stale updated files (and nothing outside the updated root).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/data_loader.h"
#include "common/ostrel/flash/font.h"
#include "common/ostrel/flash/font_manager.h"
#include "common/ostrel/flash/texture.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/resource_manager.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/recording_gl.h"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// A text font description with one 32 by 16 page, road_0.png, and two glyphs, 'H' (72) and 'i'
// (105). Their xadvance values 7 and 3 make "Hi" 10 wide.
const char* const kFont =
    "info face=\"Road\" size=12 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 "
    "aa=1 padding=0,0,0,0 spacing=1,1 outline=0\n"
    "common lineHeight=14 base=11 scaleW=32 scaleH=16 pages=1 packed=0 alphaChnl=0 redChnl=4 "
    "greenChnl=4 blueChnl=4\n"
    "page id=0 file=\"road_0.png\"\n"
    "chars count=2\n"
    "char id=72 x=0 y=0 width=6 height=9 xoffset=0 yoffset=2 xadvance=7 page=0 chnl=15\n"
    "char id=105 x=8 y=0 width=2 height=9 xoffset=0 yoffset=2 xadvance=3 page=0 chnl=15\n";

class ContentRoadTest : public test::WarningLogTest {
 protected:
  // The resource and font managers are process-wide, so both are torn down after every test.
  // Updated assets are switched back on because a test may leave them off.
  void TearDown() override {
    ResourceManager::destroy();
    ResourceManager::setUseUpdatedAssets(true);
    FontManager::destroyInstance();
    WarningLogTest::TearDown();
  }
  // The factory appends each loaded name to loaded_, which records the load order.
  void init() {
    ResourceManager::init(new test::RecordingFactory(&loaded_), folder_.content().c_str());
  }
  // loadNextResource takes one queued name per call, so the loop runs until the queue is empty.
  void drain() {
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }
  // Returns "<null>" instead of a null pointer, so a missing resource fails the comparison rather
  // than crashing it.
  std::string text(const char* name) {
    const char* data = static_cast<const char*>(ResourceManager::getResourceData(name));
    return data != nullptr ? data : "<null>";
  }

  test::RecordingGl gl_;
  test::ContentFolder folder_;
  std::vector<std::string> loaded_;
};

// Sees, when called back, that every file of the listener is in.
class CheckingListener : public ResourceListener {
 public:
  // calls counts callbacks; allThere records whether every listed file had data at the moment of
  // the callback.
  int calls = 0;
  bool allThere = false;
  void onResourcesLoaded() override {
    ++calls;
    allThere = true;
    for (int32_t i = 0; i < getFiles().size(); ++i) {
      allThere = allThere && ResourceManager::getResourceData(getFiles().get(i).c_str()) != nullptr;
    }
  }
};

// CSV, JSON, plain text, a font whose page image loads with it, and a plain image all go through
// one listener, each producing its own data type.
TEST_F(ContentRoadTest, LoadsEveryKindThroughAListenerInTheQueuesOrder) {
  test::writeFile(folder_.content("csv/units.csv"),
                  "Name,Hitpoints,Flying\nstring,int,boolean\nArcher,20,false\nDragon,900,true\n");
  test::writeFile(folder_.content("level/home.json"), "{\"level\":3,\"name\":\"home\"}");
  test::writeFile(folder_.content("texts/readme.txt"), "hello, road");
  test::writeFile(folder_.content("font/font_0.fnt"), kFont);
  test::writePatternPng(folder_.content("font/road_0.png"), 32, 16);
  test::writePatternPng(folder_.content("images/logo.png"), 20, 10);
  FontManager::createInstance();
  init();

  CheckingListener listener;
  const std::vector<std::string> files = {"csv/units.csv", "level/home.json", "texts/readme.txt",
                                          "font/font_0.fnt", "images/logo.png"};
  for (const auto& name : files) listener.addFile(name.c_str());
  listener.startLoading();
  // startLoading only queues the five names; nothing loads until drain.
  EXPECT_EQ(ResourceManager::getQueuedCount(), 5);
  drain();

  // The queue hands out its last name first.
  EXPECT_EQ(loaded_, std::vector<std::string>(files.rbegin(), files.rend()));
  EXPECT_EQ(listener.calls, 1);
  EXPECT_TRUE(listener.allThere);
  EXPECT_EQ(listener.getState(), ResourceListener::kStateLoaded);

  auto* csv = static_cast<CSVNode*>(ResourceManager::getResourceData("csv/units.csv"));
  ASSERT_NE(csv, nullptr);
  ASSERT_NE(csv->getTable(), nullptr);
  EXPECT_EQ(csv->getTable()->getRowCount(), 2);
  EXPECT_EQ(csv->getTable()->getColumnCount(), 3);

  auto* json = static_cast<LogicJSONNode*>(ResourceManager::getResourceData("level/home.json"));
  ASSERT_NE(json, nullptr);
  ASSERT_EQ(json->getType(), LogicJSONNode::kTypeObject);
  EXPECT_EQ(static_cast<LogicJSONObject*>(json)->getJSONNumber(String("level"))->getIntValue(), 3);
  // 25 is the byte length of the JSON text written above.
  EXPECT_EQ(static_cast<DataLoaderJSON*>(ResourceManager::getResource("level/home.json"))
                ->getTextLength(),
            25);

  EXPECT_EQ(text("texts/readme.txt"), "hello, road");

  Font* font = ResourceManager::getFont("font/font_0.fnt");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(FontManager::getInstance()->findFont("Road", false, false, false), font);
  EXPECT_EQ(font->getTextWidth("Hi", 0), 10);
  EXPECT_EQ(font->getTexture().getWidth(), 32);

  auto* logo = static_cast<Texture*>(ResourceManager::getResourceData("images/logo.png"));
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->getWidth(), 20);
  EXPECT_EQ(logo->getHeight(), 10);
  EXPECT_NE(logo->getName(), 0u);
  EXPECT_EQ(gl_.liveTextures.size(), 2u);  // the font page and the image

  // Destroying the manager deletes both GL textures and unregisters the font.
  ResourceManager::destroy();
  EXPECT_TRUE(gl_.liveTextures.empty());
  EXPECT_EQ(FontManager::getInstance()->getFontCount(), 0);
  EXPECT_TRUE(takeWarnings().empty());
}

// A file in the updated root replaces the shipped one (3 rows instead of 1). Shipped-only files
// still load, and updated-only files load too.
TEST_F(ContentRoadTest, UpdatedContentShadowsShippedContent) {
  test::writeFile(folder_.content("csv/units.csv"), "Name,Hp\nstring,int\nArcher,1\n");
  test::writeFile(folder_.updated("csv/units.csv"),
                  "Name,Hp\nstring,int\nArcher,1\nDragon,2\nGiant,3\n");
  test::writeFile(folder_.content("texts/a.txt"), "shipped a");
  test::writeFile(folder_.content("texts/b.txt"), "shipped b");
  test::writeFile(folder_.updated("texts/b.txt"), "updated b");
  test::writeFile(folder_.updated("texts/only-updated.txt"), "new file");
  init();

  CheckingListener listener;
  for (const char* name :
       {"csv/units.csv", "texts/a.txt", "texts/b.txt", "texts/only-updated.txt"}) {
    listener.addFile(name);
  }
  listener.startLoading();
  drain();
  auto* units = static_cast<CSVNode*>(ResourceManager::getResourceData("csv/units.csv"));
  ASSERT_NE(units, nullptr);
  ASSERT_NE(units->getTable(), nullptr);
  EXPECT_EQ(units->getTable()->getRowCount(), 3);
  EXPECT_EQ(text("texts/a.txt"), "shipped a");
  EXPECT_EQ(text("texts/b.txt"), "updated b");
  EXPECT_EQ(text("texts/only-updated.txt"), "new file");
  // Shipped-only existence checks ignore the updated root.
  EXPECT_FALSE(ResourceManager::fileExists("texts/only-updated.txt"));
  EXPECT_TRUE(ResourceManager::fileExists(String("texts/b.txt")));
}

// The fingerprint check at init. Shipped content lists a.csv and b.txt, the updated set lists
// b.txt and c.json; the updated root also holds extra.txt, which no fingerprint lists.
class FingerprintTest : public ContentRoadTest {
 protected:
  // Each entry's sha is "h-" plus its name, so a name gets the same hash in every fingerprint; the
  // version field is left out when it is null.
  static std::string fingerprint(const char* version, std::vector<const char*> files,
                                 const char* sha = "master") {
    std::string text = std::string("{\"sha\":\"") + sha + "\"";
    if (version != nullptr) text += std::string(",\"version\":\"") + version + "\"";
    text += ",\"files\":[";
    for (size_t i = 0; i < files.size(); ++i) {
      text += std::string(i ? "," : "") + "{\"file\":\"" + files[i] + "\",\"sha\":\"h-" + files[i] +
              "\"}";
    }
    return text + "]}";
  }
  // Writes the shipped fingerprint, optionally the updated one, and the four files into the
  // updated root.
  void writeSets(const char* shippedVersion, const char* updatedVersion, bool updatedFingerprint) {
    test::writeFile(folder_.content("fingerprint.json"),
                    fingerprint(shippedVersion, {"a.csv", "b.txt"}));
    if (updatedFingerprint) {
      test::writeFile(folder_.updated("fingerprint.json"),
                      fingerprint(updatedVersion, {"b.txt", "c.json"}));
    }
    for (const char* name : {"a.csv", "b.txt", "c.json", "extra.txt"}) {
      test::writeFile(folder_.updated(name), "x");
    }
  }
};

// When the updated version is lower than the shipped one, or has no version, init deletes every
// file named in either fingerprint plus the updated fingerprint itself; "2" parses as 2.0.0, above
// 1.9.9. Without an updated fingerprint, or without a shipped version, nothing is deleted.
TEST_F(FingerprintTest, AnOlderUpdatedSetIsDeletedAtInit) {
  struct Case {
    const char* shipped;
    const char* updated;  // nullptr: the updated fingerprint has no version
    bool updatedFingerprint;
    bool deleted;
  };
  const Case cases[] = {
      {"1.2.0", "1.1.9", true, true},   {"1.2.0", "1.2.0", true, false},
      {"1.2.0", "1.3.0", true, false},  {"1.2.0", nullptr, true, true},
      {"1.2.0", "1.1.9", false, false},  // the shipped copy is read twice: equal
      {nullptr, "0.0.1", true, false},   // no shipped version: nothing is compared
      {"2", "1.9.9", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << (c.shipped ? c.shipped : "-") << " vs " << (c.updated ? c.updated : "-"));
    // Each case starts from an empty updated root, so deletions from an earlier case do not carry
    // over.
    fs::remove_all(folder_.updated());
    writeSets(c.shipped, c.updated, c.updatedFingerprint);
    init();
    for (const char* name : {"a.csv", "b.txt", "c.json"}) {
      EXPECT_EQ(fs::exists(folder_.updated(name)), !c.deleted) << name;
    }
    EXPECT_EQ(fs::exists(folder_.updated("fingerprint.json")), c.updatedFingerprint && !c.deleted);
    EXPECT_TRUE(fs::exists(folder_.updated("extra.txt")));  // listed nowhere: kept
    // The check reads the fingerprints without leaving the fingerprint loaded or queued.
    EXPECT_FALSE(ResourceManager::isResourceLoaded(ResourceManager::kFingerprintFile));
    EXPECT_EQ(ResourceManager::getQueuedCount(), 0);
    EXPECT_TRUE(ResourceManager::getUseUpdatedAssets());  // restored
    ResourceManager::destroy();
  }
  EXPECT_TRUE(takeWarnings().empty());
}

// Names that climb out through .., absolute paths and the backslash form are refused, one warning
// each, and only fine.txt is deleted.
TEST_F(FingerprintTest, NamesThatLeaveTheUpdatedRootAreRefused) {
  const fs::path victim = folder_.outside("victim.txt");
  const fs::path inContent = folder_.content("keep.txt");
  test::writeFile(victim, "must survive");
  test::writeFile(inContent, "must survive");
  test::writeFile(folder_.content("fingerprint.json"), fingerprint("2.0.0", {}));
  const std::string absolute = victim.string();
  test::writeFile(
      folder_.updated("fingerprint.json"),
      fingerprint("1.0.0", {"../../victim.txt", "sub/../../../victim.txt", absolute.c_str(),
                            "../../content/keep.txt", "..\\\\..\\\\victim.txt", "fine.txt"}));
  test::writeFile(folder_.updated("fine.txt"), "x");
  init();
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_TRUE(fs::exists(inContent));
  EXPECT_FALSE(fs::exists(folder_.updated("fine.txt")));
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 5u);
  for (const auto& w : warnings) {
    EXPECT_EQ(w.rfind("ResourceManager::removeUpdatedFiles refused ", 0), 0u) << w;
  }
  // Null and empty names are refused as well, one warning each.
  ResourceManager::removeUpdatedFiles(nullptr);
  ResourceManager::removeUpdatedFiles("");
  EXPECT_EQ(takeWarnings().size(), 2u);
}

// dir is a non-empty directory, so deleting it fails and warns, and the loop still goes on to
// remove b.txt.
TEST_F(FingerprintTest, AFailedDeleteWarnsAndTheNextFileIsTried) {
  test::writeFile(folder_.content("fingerprint.json"), fingerprint("2.0.0", {}));
  test::writeFile(folder_.updated("fingerprint.json"), fingerprint("1.0.0", {"dir", "b.txt"}));
  test::writeFile(folder_.updated("dir/inside.txt"), "a directory that is not empty");
  test::writeFile(folder_.updated("b.txt"), "x");
  init();
  EXPECT_FALSE(fs::exists(folder_.updated("b.txt")));
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("ResourceManager::removeUpdatedFiles dir, ret ", 0), 0u);
  EXPECT_EQ(warnings[0].back(), ' ');
}

// The master hash comes only from a loaded fingerprint, so it stays empty until a listener loads
// it.
TEST_F(FingerprintTest, ChangedFilesAreTheServersNewOrDifferentOnes) {
  test::writeFile(folder_.content("fingerprint.json"),
                  fingerprint("1.0.0", {"a.csv", "b.txt", "c.json"}, "local"));
  init();
  EXPECT_TRUE(ResourceManager::getMasterHash().isEmpty());  // not loaded: nothing
  ResourceListener listener;
  listener.addFile(ResourceManager::kFingerprintFile);
  listener.startLoading();
  drain();
  EXPECT_STREQ(ResourceManager::getMasterHash().c_str(), "local");

  // Parses a server fingerprint and returns, in order, the names getChangedFiles reports.
  auto changed = [](const std::string& server) {
    std::unique_ptr<LogicJSONObject> object(LogicJSONParser::parseObject(String(server.c_str())));
    std::vector<std::string> names;
    const LogicArrayList<String> list = ResourceManager::getChangedFiles(object.get());
    for (int32_t i = 0; i < list.size(); ++i) names.emplace_back(list.get(i).c_str());
    return names;
  };
  // Same master hash: nothing, whatever the lists say.
  EXPECT_TRUE(changed(fingerprint("9.0.0", {"z.txt"}, "local")).empty());
  // A file counts as changed when it is new locally or has a different or missing hash. Entries
  // with a refused name, or that are not objects, warn and are skipped; entries without a name are
  // skipped silently.
  const std::string server =
      "{\"sha\":\"server\",\"files\":["
      "{\"file\":\"a.csv\",\"sha\":\"h-a.csv\"},"       // same hash
      "{\"file\":\"d.png\",\"sha\":\"h-d.png\"},"       // new
      "{\"file\":\"b.txt\",\"sha\":\"other\"},"         // different hash
      "{\"file\":\"../../escape.txt\",\"sha\":\"x\"},"  // refused
      "{\"file\":\"/abs.txt\",\"sha\":\"x\"},"          // refused
      "{\"file\":\"e.txt\"},"                           // no hash: changed
      "{\"sha\":\"no name\"},"                          // no name: skipped
      "7]}";                                            // not an object: skipped
  EXPECT_EQ(changed(server), (std::vector<std::string>{"d.png", "b.txt", "e.txt"}));
  const auto warnings = takeWarnings();
  EXPECT_EQ(warnings.size(), 3u);  // two refusals and the element that is not an object

  // A server fingerprint without a sha yields nothing and one warning.
  EXPECT_TRUE(changed("{\"files\":[]}").empty());
  EXPECT_EQ(
      takeWarnings(),
      (std::vector<std::string>{"No master hash found in server's resource fingerprint file"}));
  // With updated assets off, no file is reported as changed.
  ResourceManager::setUseUpdatedAssets(false);
  EXPECT_TRUE(changed(server).empty());
}

// Fields are split on dots and any beyond three are dropped. A field that does not start with a
// number parses as 0, trailing non-digits are ignored, a leading space is skipped, a sign is kept,
// and overflow clamps to INT32_MAX.
TEST(FingerprintVersionTest, VersionsParseAndPackAsThreeFields) {
  struct Case {
    const char* text;
    int32_t major, minor, patch;
  };
  const Case cases[] = {{"1.2.3", 1, 2, 3},     {"2", 2, 0, 0},
                        {"1.2.3.4", 1, 2, 3},   {"1.x.3", 1, 0, 3},
                        {"", 0, 0, 0},          {"..7", 0, 0, 7},
                        {" 4.-1.5b", 4, -1, 5}, {"99999999999.1", INT32_MAX, 1, 0}};
  for (const Case& c : cases) {
    // The -9 start values show that every field is written, even for empty input.
    int32_t major = -9, minor = -9, patch = -9;
    ResourceManager::parseVersion(&major, &minor, &patch, String(c.text));
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(patch, c.patch) << c.text;
  }
  // Packing is major << 20 | minor << 10 | patch, so packed versions compare as plain ints.
  EXPECT_EQ(ResourceManager::packVersion(1, 2, 0), (1 << 20) | (2 << 10));
  EXPECT_GT(ResourceManager::packVersion(1, 2, 0), ResourceManager::packVersion(1, 1, 9));
  // No masking: a minor of 1,024 reaches the major field.
  EXPECT_EQ(ResourceManager::packVersion(0, 1024, 0), ResourceManager::packVersion(1, 0, 0));
}

}  // namespace
}  // namespace ostrel
