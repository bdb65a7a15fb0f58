/*
 * Tests the ResourceManager's static registry and load queue through listeners that name files,
 * start loading and get called back once all their files are in. The fixture starts the manager in
 * SetUp and destroys it in TearDown, so no test sees another's entries. Its factory records each
 * file name it loads into loaded_, so a test can check load order and see that a shared file is
 * read once. drain() empties the queue one loadNextResource call at a time, and text() reads a
 * text file's loaded bytes.
 */
#include "common/ostrel/resource_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/csv_row.h"
#include "common/ostrel/csv_table.h"
#include "common/ostrel/data_loader.h"
#include "common/ostrel/flash/display_loaders.h"
#include "common/ostrel/logic_json_node.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/content_folder.h"

namespace ostrel {
namespace {

// Counts completions so each test can check that a listener is called back exactly once, or not at
// all.
class CountingListener : public ResourceListener {
 public:
  int calls = 0;
  void onResourcesLoaded() override { ++calls; }
};

class ResourceManagerTest : public test::WarningLogTest {
 protected:
  // The updated-assets flag is static, so it is set before init to give every test the same
  // starting choice.
  void SetUp() override {
    WarningLogTest::SetUp();
    ResourceManager::setUseUpdatedAssets(true);
    // The RecordingFactory appends each file name it loads to loaded_. folder_ is a fixture
    // member, so the content path given here outlives the manager, which TearDown destroys first.
    ResourceManager::init(new test::RecordingFactory(&loaded_), folder_.content().c_str());
  }
  // The manager is destroyed before the flag is reset because a test may have turned updated
  // assets off, and that static setting would otherwise carry into the next test.
  void TearDown() override {
    ResourceManager::destroy();
    ResourceManager::setUseUpdatedAssets(true);
    WarningLogTest::TearDown();
  }
  // Each loadNextResource call takes one queued entry, so this loops until the queued count
  // reaches zero.
  void drain() {
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  }
  // Gives "<null>" for a missing resource so a failed EXPECT_EQ prints a value instead of reading
  // through a null pointer.
  std::string text(const char* name) {
    const char* data = static_cast<const char*>(ResourceManager::getResourceData(name));
    return data != nullptr ? data : "<null>";
  }

  test::ContentFolder folder_;
  std::vector<std::string> loaded_;
};

// Files queued as a, b, c load as c, b, a: the queue is taken from its newest end, and the
// listener completes only on the third load.
TEST_F(ResourceManagerTest, FilesOfOneListenerLoadInReverseOrderAndCompleteItOnce) {
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) test::writeFile(folder_.content(name), name);
  CountingListener listener;
  listener.addFile("a.txt");
  listener.addFile(String("b.txt"));
  listener.addFile("c.txt");
  listener.startLoading();
  EXPECT_EQ(listener.getState(), ResourceListener::kStateLoading);
  EXPECT_EQ(ResourceManager::getQueuedCount(), 3);
  ResourceManager::loadNextResource();
  ResourceManager::loadNextResource();
  EXPECT_EQ(listener.calls, 0);
  ResourceManager::loadNextResource();
  EXPECT_EQ(loaded_, (std::vector<std::string>{"c.txt", "b.txt", "a.txt"}));
  EXPECT_EQ(listener.getState(), ResourceListener::kStateLoaded);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_EQ(text("b.txt"), "b.txt");
  ResourceManager::loadNextResource();  // an empty queue does nothing
  EXPECT_EQ(listener.calls, 1);
}

// Two listeners naming the same file share one entry, so the file is queued and read once, and
// both are called back by that one load.
TEST_F(ResourceManagerTest, ListenersShareEntriesAndCompleteAtOnceWhenAllIsLoaded) {
  test::writeFile(folder_.content("shared.txt"), "x");
  CountingListener first, second;
  first.addFile("shared.txt");
  second.addFile("shared.txt");
  first.startLoading();
  second.startLoading();
  EXPECT_EQ(ResourceManager::getQueuedCount(), 1);  // registered and queued once
  drain();
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 1);

  // A listener whose files are all loaded already, or that names none, completes inside
  // startLoading. loaded_ still holding one name shows that none of the four listeners caused a
  // second read.
  CountingListener late, empty;
  late.addFile("shared.txt");
  late.startLoading();  // everything is in already
  EXPECT_EQ(late.getState(), ResourceListener::kStateLoaded);
  EXPECT_EQ(late.calls, 1);
  empty.startLoading();
  EXPECT_EQ(empty.calls, 1);
  EXPECT_EQ(loaded_.size(), 1u);
}

// The empty name is refused in addFile, so only clip.wav is kept. That file is registered but has
// no loader for its suffix, so it never loads and the listener stays in the loading state.
TEST_F(ResourceManagerTest, UnknownSuffixesAndEmptyNamesWarnAndLeaveTheListenerWaiting) {
  CountingListener listener;
  listener.addFile(String(""));
  listener.addFile("clip.wav");
  listener.startLoading();
  EXPECT_EQ(listener.getFiles().size(), 1);
  drain();
  EXPECT_EQ(ResourceManager::getQueuedCount(), 0);
  EXPECT_EQ(listener.getState(), ResourceListener::kStateLoading);
  EXPECT_FALSE(ResourceManager::isResourceLoaded("clip.wav"));
  EXPECT_EQ(ResourceManager::getResource("clip.wav"), nullptr);  // registered, not loaded
  // A name that was never registered warns. The registered but unloaded clip.wav above gives null
  // without a warning.
  EXPECT_EQ(ResourceManager::getResource("never.txt"), nullptr);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{"ResourceListener.addFile: empty String",
                                                      "NO loader for : clip.wav",
                                                      "Cant find resource: never.txt"}));
}

// Unloading a file that is registered but not yet loaded changes nothing. Once it is loaded,
// unloading it drops it, and the later lookup warns.
TEST_F(ResourceManagerTest, UnloadingForgetsLoadedFilesOnly) {
  test::writeFile(folder_.content("a.txt"), "a");
  test::writeFile(folder_.content("b.txt"), "b");
  CountingListener listener;
  listener.addFile("a.txt");
  listener.addFile("b.txt");
  listener.startLoading();
  ResourceManager::loadNextResource();       // b
  ResourceManager::unloadResource("a.txt");  // registered, not loaded: stays
  ResourceManager::loadNextResource();
  EXPECT_EQ(listener.calls, 1);
  // Both files are loaded at this point (calls is 1), so this unload is the one that drops a.txt.
  ResourceManager::unloadResource(String("a.txt"));
  EXPECT_FALSE(ResourceManager::isResourceLoaded("a.txt"));
  EXPECT_EQ(ResourceManager::getResourceData("a.txt"), nullptr);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{"Cant find resource: a.txt"}));
}

// A listener that never started queues nothing. A listener destroyed after starting leaves the
// shared entry and its queued load in place, but is removed as a callback target.
TEST_F(ResourceManagerTest, DestroyedListenersLeaveTheirEntries) {
  test::writeFile(folder_.content("a.txt"), "a");
  {
    CountingListener neverStarted;
    neverStarted.addFile("a.txt");
  }
  EXPECT_EQ(ResourceManager::getQueuedCount(), 0);
  auto gone = std::make_unique<CountingListener>();
  CountingListener stays;
  gone->addFile("a.txt");
  stays.addFile("a.txt");
  gone->startLoading();
  stays.startLoading();
  gone.reset();  // must not be called back
  drain();
  EXPECT_EQ(stays.calls, 1);
  EXPECT_TRUE(ResourceManager::isResourceLoaded("a.txt"));
}

// A listener started twice (or naming a file twice) is registered once, so its destructor
// leaves no pointer behind. The storage of the destroyed listener is reused by a second one
// that waits for "b.txt" and names "a.txt" without being registered for it: a stale pointer
// in the entry of "a.txt" would complete that second listener when "a.txt" loads.
TEST_F(ResourceManagerTest, AListenerStartedTwiceLeavesNoStalePointerWhenDestroyed) {
  test::writeFile(folder_.content("a.txt"), "a");
  test::writeFile(folder_.content("b.txt"), "b");
  // Both listeners are built in this one buffer, so the second has the first one's address and a
  // leftover pointer would match it.
  alignas(CountingListener) unsigned char storage[sizeof(CountingListener)];
  auto* first = new (storage) CountingListener();
  first->addFile("a.txt");
  first->addFile("a.txt");
  first->startLoading();
  first->startLoading();
  // The destructor runs but the storage stays, so the next placement new reuses the address.
  first->~CountingListener();

  auto* second = new (storage) CountingListener();
  second->addFile("b.txt");
  second->startLoading();
  second->addFile("a.txt");  // named after the start: not waited for
  while (ResourceManager::getQueuedCount() > 0) {
    ResourceManager::loadNextResource();
  }
  // calls 0 and the loading state hold only if second is absent from the entry of "a.txt"; a stale
  // pointer from first would call it back when "a.txt" loads.
  EXPECT_TRUE(ResourceManager::isResourceLoaded("a.txt"));
  EXPECT_EQ(second->calls, 0);
  EXPECT_EQ(second->getState(), ResourceListener::kStateLoading);
  second->~CountingListener();
}

// The loop runs with the flag on and then off, unloading between passes so the second pass reads
// from disk again instead of reusing the loaded entry.
TEST_F(ResourceManagerTest, AnUpdatedCopyShadowsTheShippedFileWhileUpdatedAssetsAreOn) {
  test::writeFile(folder_.content("data/info.txt"), "shipped");
  test::writeFile(folder_.updated("data/info.txt"), "updated");
  for (bool useUpdated : {true, false}) {
    ResourceManager::setUseUpdatedAssets(useUpdated);
    CountingListener listener;
    listener.addFile("data/info.txt");
    listener.startLoading();
    drain();
    EXPECT_EQ(text("data/info.txt"), useUpdated ? "updated" : "shipped");
    ResourceManager::unloadResource("data/info.txt");
  }
}

// Matching is by the last three bytes and is case-sensitive: "a.CSV" gets nothing, and a two-byte
// name such as "sv" gets nothing.
TEST_F(ResourceManagerTest, TheFactoryChoosesLoadersByTheLastThreeBytes) {
  DisplayLoaderFactory factory;
  struct Case {
    const char* name;
    int32_t type;  // 0: no loader
  };
  const Case cases[] = {
      {"csv/a.csv", ResourceDataLoader::kTypeCSV},
      {"csv/a.CSV", 0},
      {"sv", 0},
      {"level/home.json", ResourceDataLoader::kTypeJSON},
      {"image.png", ResourceDataLoader::kTypeTexture},
      {"image.pvr", ResourceDataLoader::kTypeTexture},
      {"image.PNG", 0},
      {"font/font_0.fnt", ResourceDataLoader::kTypeFont},
      {"notes.txt", ResourceDataLoader::kTypeString},
      {"sc/ui.sc", ResourceDataLoader::kTypeFlash},
      {"sc/ui.SC", 0},
      // Sounds and music have no loader yet.
      {"sfx/a.wav", 0},
      {"sfx/a.aif", 0},
      {"sfx/a.caf", 0},
      {"music/a.mp3", 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ResourceDataLoader> loader(factory.createLoader(c.name));
    EXPECT_EQ(loader != nullptr ? loader->getType() : 0, c.type) << c.name;
    // A new loader holds no product yet (the text loader's product is its empty text).
    if (loader && c.type != ResourceDataLoader::kTypeString) {
      EXPECT_EQ(loader->getData(), nullptr) << c.name;
    }
  }
}

// The base factory has only the loaders that need no GL; the display target adds its own, and a
// later registration of a suffix replaces the earlier one.
TEST_F(ResourceManagerTest, TheBaseFactoryMakesOnlyBaseLoadersUntilOthersAreRegistered) {
  DataLoaderFactory factory;
  // The cast makes the lambda return the base pointer type that CreateLoader expects.
  const DataLoaderFactory::CreateLoader makeCsv = [] {
    return static_cast<ResourceDataLoader*>(new DataLoaderCSV());
  };
  // Each loader is freed by the unique_ptr, and 0 stands for "no loader".
  auto typeOf = [&factory](const char* name) {
    std::unique_ptr<ResourceDataLoader> loader(factory.createLoader(name));
    return loader != nullptr ? loader->getType() : 0;
  };
  EXPECT_EQ(typeOf("csv/a.csv"), ResourceDataLoader::kTypeCSV);
  EXPECT_EQ(typeOf("notes.txt"), ResourceDataLoader::kTypeString);
  EXPECT_EQ(typeOf("level/home.json"), ResourceDataLoader::kTypeJSON);
  for (const char* name : {"image.png", "image.pvr", "font/font_0.fnt", "sc/ui.sc"}) {
    EXPECT_EQ(typeOf(name), 0) << name;
  }

  registerDisplayLoaders(factory);
  EXPECT_EQ(typeOf("image.png"), ResourceDataLoader::kTypeTexture);
  EXPECT_EQ(typeOf("sc/ui.sc"), ResourceDataLoader::kTypeFlash);
  // Registering "png" again replaces the texture loader that registerDisplayLoaders put there.
  factory.registerLoader("png", makeCsv);
  EXPECT_EQ(typeOf("image.png"), ResourceDataLoader::kTypeCSV);
  // A suffix that is not three bytes long registers nothing.
  factory.registerLoader("wave", makeCsv);
  // Neither the full four-byte suffix nor its last three bytes match, since nothing was
  // registered.
  EXPECT_EQ(typeOf("a.wave"), 0);
  EXPECT_EQ(typeOf("a.ave"), 0);
}

// The text loader keeps every byte, including NULs. The CSV loader handles LF and CRLF files
// alike.
TEST_F(ResourceManagerTest, TextAndCsvLoadersKeepTheirBytesAndLineEnds) {
  test::writeFile(folder_.content("nul.txt"), std::string("a\0b\0", 4));
  const std::string table = "Name,Count\nstring,int\nfirst,1\nsecond,2\n";
  test::writeFile(folder_.content("lf.csv"), table);
  std::string crlf;
  // Builds the CRLF form by turning each "\n" of the table into "\r\n".
  for (char c : table) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  test::writeFile(folder_.content("crlf.csv"), crlf);
  test::writeFile(folder_.content("mixed.csv"),
                  "Name,Count\r\nstring,int\r\nfirst,1\nsecond,2\r\n");
  CountingListener listener;
  for (const char* name : {"nul.txt", "lf.csv", "crlf.csv", "mixed.csv"}) listener.addFile(name);
  listener.startLoading();
  drain();

  // getResource gives the loader object; getResourceData gives its product, a CSVNode for CSV
  // files.
  auto* string = static_cast<DataLoaderString*>(ResourceManager::getResource("nul.txt"));
  EXPECT_EQ(string->getText(), std::string("a\0b\0", 4));  // N bytes, NULs included
  for (const char* name : {"lf.csv", "crlf.csv"}) {
    SCOPED_TRACE(name);
    auto* node = static_cast<CSVNode*>(ResourceManager::getResourceData(name));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->getTable(), nullptr);
    // Two rows for four lines: the name line and the type line are not counted as rows.
    EXPECT_EQ(node->getTable()->getRowCount(), 2);
    EXPECT_EQ(node->getTable()->getColumnCount(), 2);
  }
  // A text with "\r\n" is split there only: the lone "\n" stays inside a line, so the two
  // data lines are one row.
  auto* loader = static_cast<DataLoaderCSV*>(ResourceManager::getResource("mixed.csv"));
  EXPECT_STREQ(loader->getName().c_str(), "mixed.csv");
  ASSERT_NE(loader->getNode()->getTable(), nullptr);
  EXPECT_EQ(loader->getNode()->getTable()->getRowCount(), 1);
}

// A downloaded update of a CSV file that breaks a rule is refused with a warning; the shipped
// file is loaded in its place, and the process goes on.
TEST_F(ResourceManagerTest, ARefusedCsvUpdateKeepsTheShippedFile) {
  // The update declares a column of type float, which the CSV loader refuses.
  test::writeFile(folder_.content("csv/units.csv"), "Name,Hp\nstring,int\nshipped,1\n");
  test::writeFile(folder_.updated("csv/units.csv"), "Name,Hp\nstring,float\nupdated,2\n");
  CountingListener listener;
  listener.addFile("csv/units.csv");
  listener.startLoading();
  drain();
  EXPECT_EQ(listener.calls, 1);
  auto* node = static_cast<CSVNode*>(ResourceManager::getResourceData("csv/units.csv"));
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(node->hasFailed());
  ASSERT_NE(node->getTable(), nullptr);
  EXPECT_EQ(node->getTable()->getRowAt(0)->getName(), String("shipped"));
  const auto warnings = takeWarnings();
  // Exactly two warnings: the reason the update was refused, then the notice that the shipped file
  // is used.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("Invalid column type float"), std::string::npos);
  EXPECT_NE(warnings[1].find("the shipped csv/units.csv is used"), std::string::npos);
}

// A missing file still counts as loaded for its listeners, but its loader holds no data, and each
// missing file warns once.
TEST_F(ResourceManagerTest, LoadersOfMissingFilesWarnAndStayEmpty) {
  CountingListener listener;
  for (const char* name : {"gone.csv", "gone.json", "gone.txt"}) listener.addFile(name);
  listener.startLoading();
  drain();
  EXPECT_EQ(listener.calls, 1);  // the files count as loaded
  for (const char* name : {"gone.csv", "gone.json"}) {
    EXPECT_TRUE(ResourceManager::isResourceLoaded(name));
    EXPECT_EQ(ResourceManager::getResourceData(name), nullptr);
  }
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 3u);
  // rfind with position 0 checks that each warning starts with the prefix.
  for (const auto& w : warnings) EXPECT_EQ(w.rfind("Cant find resource: ", 0), 0u) << w;
}

}  // namespace
}  // namespace ostrel
