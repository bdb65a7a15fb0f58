// The engine context: its slots are destroyed in their fixed order whatever order they were
// filled in, makers run in that order, contexts nest, and the services' accessors answer the
// current context's services.
#include "common/ostrel/engine_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/ostrel/csv_node.h"
#include "common/ostrel/data_loader.h"
#include "common/ostrel/logic_string_table.h"
#include "common/ostrel/resource_manager.h"
#include "common/ostrel/track.h"
#include "tests/support/content_folder.h"
#include "tests/common/ostrel/csv_test_support.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/track_test_support.h"

namespace ostrel {
namespace {

// What the recording services did, in order.
std::vector<std::string>& journal() {
  static std::vector<std::string> entries;
  return entries;
}

struct Recorded {
  explicit Recorded(std::string n) : name(std::move(n)) { journal().push_back("make " + name); }
  ~Recorded() { journal().push_back("destroy " + name); }
  std::string name;
};

TEST(EngineContextTest, DestroysInTheFixedOrderWhateverTheOrderOfMaking) {
  journal().clear();
  {
    EngineContext context;
    context.install(EngineService::kStage, new Recorded("stage"));
    context.install(EngineService::kTrack, new Recorded("track"));
    context.install(EngineService::kDataTables, new Recorded("tables"));
    context.install(EngineService::kResourceManager, new Recorded("resources"));
    context.install(EngineService::kFontManager, new Recorded("fonts"));
    // Replacing a service destroys the old one first.
    context.install(EngineService::kStage, new Recorded("stage 2"));
    auto* kept = static_cast<Recorded*>(context.release(EngineService::kFontManager));
    EXPECT_EQ(context.get(EngineService::kFontManager), nullptr);
    delete kept;
  }
  EXPECT_EQ(journal(), (std::vector<std::string>{
                           "make stage", "make track", "make tables", "make resources",
                           "make fonts", "make stage 2", "destroy stage", "destroy fonts",
                           "destroy tables", "destroy resources", "destroy stage 2",
                           "destroy track"}));
}

TEST(EngineContextTest, MakersRunInSlotOrderIntoTheCurrentContext) {
  journal().clear();
  EngineContext outer;
  EngineContext context;
  context.addMaker(EngineService::kDataTables, [](EngineContext& c) {
    c.install(EngineService::kDataTables, new Recorded("tables"));
  });
  context.addMaker(EngineService::kScreenMetrics, [](EngineContext& c) {
    c.install(EngineService::kScreenMetrics, new Recorded("metrics"));
  });
  context.addMaker(EngineService::kStage, [](EngineContext& c) {
    c.install(EngineService::kStage, new Recorded("stage"));
  });
  context.createServices();
  context.createServices();  // made already: nothing again
  EXPECT_EQ(journal(), (std::vector<std::string>{"make metrics", "make stage", "make tables"}));
  EXPECT_EQ(outer.get(EngineService::kStage), nullptr);
}

TEST(EngineContextTest, NestedContextsHaveTheirOwnServicesAndRestoreTheOuterOne) {
  std::unique_ptr<CSVNode> outerTexts = test::parseCsv("TID,EN\nstring,string\nTID_A,Outer\n",
                                                       "csv/texts.csv");
  std::unique_ptr<CSVNode> innerTexts = test::parseCsv("TID,EN\nstring,string\nTID_A,Inner\n",
                                                       "csv/texts.csv");
  EngineContext outer;
  EXPECT_TRUE(outer.isCurrent());
  LogicStringTable::createInstance(outerTexts->getTable());
  LogicStringTable* outerTable = LogicStringTable::getInstance();
  {
    EngineContext inner;
    EXPECT_TRUE(inner.isCurrent());
    EXPECT_EQ(inner.previous(), &outer);
    EXPECT_EQ(LogicStringTable::getInstance(), nullptr);
    LogicStringTable::createInstance(innerTexts->getTable());
    EXPECT_EQ(LogicStringTable::getInstance()->getString("TID_A", 1), "Inner");
  }  // the inner table goes with its context
  EXPECT_TRUE(outer.isCurrent());
  ASSERT_EQ(LogicStringTable::getInstance(), outerTable);
  EXPECT_EQ(outerTable->getString("TID_A", 1), "Outer");
}

// Content loaded in a context is unloaded with it; the resource manager of the context that is
// current again knows nothing of it.
TEST(EngineContextTest, TheResourceManagerBelongsToItsContext) {
  test::ContentFolder folder;
  test::writeFile(folder.content("a.txt"), "inner");
  ResourceListener outerListener;
  {
    EngineContext context;
    ResourceManager::init(new DataLoaderFactory(), folder.content().c_str());
    ResourceListener listener;
    listener.addFile("a.txt");
    listener.startLoading();
    while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
    EXPECT_STREQ(static_cast<const char*>(ResourceManager::getResourceData("a.txt")), "inner");
  }
  EXPECT_FALSE(ResourceManager::isResourceLoaded("a.txt"));
}

// A listener stays registered in the manager of the context it started loading in: destroyed
// while another context is current, it still leaves that manager, whose next load of the file
// must not reach the deleted listener; a listener outliving its context leaves nothing behind.
// Under AddressSanitizer a read of either freed object fails.
TEST(EngineContextTest, AListenerLeavesTheManagerItRegisteredInWhateverContextIsCurrent) {
  test::ContentFolder folder;
  test::writeFile(folder.content("a.txt"), "outer");
  EngineContext outer;
  ResourceManager::init(new DataLoaderFactory(), folder.content().c_str());
  auto listener = std::make_unique<ResourceListener>();
  listener->addFile("a.txt");
  listener->startLoading();  // queued in the outer context's manager, not loaded yet
  {
    EngineContext inner;
    listener.reset();
  }
  while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  EXPECT_STREQ(static_cast<const char*>(ResourceManager::getResourceData("a.txt")), "outer");

  auto outliving = std::make_unique<ResourceListener>();
  {
    EngineContext inner;
    ResourceManager::init(new DataLoaderFactory(), folder.content().c_str());
    outliving->addFile("a.txt");
    outliving->startLoading();
  }  // the inner manager goes first
  outliving.reset();
}

class EngineContextOrderTest : public test::WarningLogTest {};

// A context destroyed before one made after it warns, destroys its own services (not the later
// context's) and leaves the later context current, which then hands back to the first one's
// predecessor.
TEST_F(EngineContextOrderTest, AContextDestroyedEarlyDestroysItsOwnServicesOnly) {
  std::unique_ptr<CSVNode> texts = test::parseCsv("TID,EN\nstring,string\nTID_A,A\n",
                                                  "csv/texts.csv");
  EngineContext base;
  auto first = std::make_unique<EngineContext>();
  LogicStringTable::createInstance(texts->getTable());
  LogicStringTable* firstTable = LogicStringTable::getInstance();
  auto second = std::make_unique<EngineContext>();
  LogicStringTable::createInstance(texts->getTable());
  LogicStringTable* secondTable = LogicStringTable::getInstance();
  ASSERT_NE(firstTable, secondTable);

  first.reset();
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "EngineContext destroyed while a context made after it lives"}));
  EXPECT_TRUE(second->isCurrent());
  EXPECT_EQ(LogicStringTable::getInstance(), secondTable);
  EXPECT_EQ(second->previous(), &base);
  second.reset();
  EXPECT_TRUE(base.isCurrent());
  EXPECT_EQ(LogicStringTable::getInstance(), nullptr);
}

// Services of the layers above, by type: what the recording services below stand for.
struct UpperA : Recorded {
  using Recorded::Recorded;
};
struct UpperB : Recorded {
  using Recorded::Recorded;
};
// A service whose destructor asks for itself, as the ones that end their own registration do.
struct SelfForgetting : Recorded {
  using Recorded::Recorded;
  ~SelfForgetting() {
    journal().push_back(EngineContext::instance<SelfForgetting>() == this ? "reachable"
                                                                          : "out of reach");
    EngineContext::current().forget(this);
  }
};

// Adopted services are found by type in the current context only, are destroyed before the
// slots' services in the reverse order of their adoption, and stay reachable while their
// destructor runs; a replaced one is destroyed first.
TEST(EngineContextTest, AdoptedServicesGoBeforeTheSlotsLastAdoptedFirst) {
  journal().clear();
  {
    EngineContext context;
    context.install(EngineService::kStage, new Recorded("stage"));
    context.adopt(new UpperA("a"));
    context.adopt(new UpperB("b"));
    context.adopt(new SelfForgetting("self"));
    EXPECT_EQ(EngineContext::instance<UpperA>()->name, "a");
    {
      EngineContext inner;
      EXPECT_EQ(EngineContext::instance<UpperA>(), nullptr) << "the inner context has none";
    }
    context.adopt(new UpperA("a 2"));
    EXPECT_EQ(EngineContext::instance<UpperA>()->name, "a 2");
  }
  EXPECT_EQ(journal(),
            (std::vector<std::string>{"make stage", "make a", "make b", "make self", "make a 2",
                                      "destroy a", "destroy a 2", "reachable", "destroy self",
                                      "destroy b", "destroy stage"}));
}

// A lent service stays its owner's: the context forgets it (taken back, replaced, or at the
// context's end) and never deletes it; takeInstance hands over only what the context owns.
TEST(EngineContextTest, ALentServiceIsForgottenNeverDestroyed) {
  journal().clear();
  UpperA owned("owned");
  {
    EngineContext context;
    context.lend(&owned);
    EXPECT_EQ(EngineContext::instance<UpperA>(), &owned);
    EXPECT_EQ(context.takeInstance<UpperA>(), nullptr);
    EXPECT_EQ(EngineContext::instance<UpperA>(), nullptr);
    context.lend(&owned);
    context.destroyInstance<UpperA>();
    EXPECT_EQ(EngineContext::instance<UpperA>(), nullptr);
    context.adopt(new UpperB("b"));
    std::unique_ptr<UpperB> taken = context.takeInstance<UpperB>();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(EngineContext::instance<UpperB>(), nullptr);
    taken.reset();
    context.lend(&owned);  // forgotten when the context goes
  }
  EXPECT_EQ(journal(), (std::vector<std::string>{"make owned", "make b", "destroy b"}));
}

// The owners' members: a LentService answers its service until it is reset, and a service's
// destructor runs out of reach; a ContextInstance registers its object for the object's life and
// leaves alone the one that took its place. Neither touches a context that has gone.
TEST(EngineContextTest, OwnersLendForTheLifeOfTheirMembers) {
  journal().clear();
  EngineContext context;
  {
    LentService<SelfForgetting> member;
    member.reset(context, std::make_unique<SelfForgetting>("lent"));
    EXPECT_EQ(EngineContext::instance<SelfForgetting>(), member.get());
  }
  EXPECT_EQ(EngineContext::instance<SelfForgetting>(), nullptr);
  EXPECT_EQ(journal(), (std::vector<std::string>{"make lent", "out of reach", "destroy lent"}));

  UpperA first("first");
  UpperA second("second");
  auto firstInstance = std::make_unique<ContextInstance<UpperA>>(&first);
  EXPECT_FALSE(firstInstance->replacedAnother());
  ContextInstance<UpperA> secondInstance(&second);
  EXPECT_TRUE(secondInstance.replacedAnother());
  firstInstance.reset();
  EXPECT_EQ(EngineContext::instance<UpperA>(), &second);
  secondInstance.reset();
  EXPECT_EQ(EngineContext::instance<UpperA>(), nullptr);

  LentService<UpperB> outlives;
  {
    EngineContext gone;
    outlives.reset(gone, std::make_unique<UpperB>("outlives"));
  }
  EXPECT_TRUE(EngineContext::isLive(&context));
  outlives.reset();  // its context is gone: only the service is destroyed
  EXPECT_EQ(journal().back(), "destroy outlives");
}

class EngineContextTrackTest : public test::TrackLogTest {};

// A context destroyed with an open Track session shuts it down: the session ends in the log and
// the Debugger no longer reports to it.
TEST_F(EngineContextTrackTest, AContextEndsItsTrackSession) {
  {
    EngineContext context;
    Track::init("http://up", "key1", "1.2", dir_.c_str());
    Track::startSession();
    EXPECT_TRUE(Track::hasSession());
  }
  EXPECT_FALSE(Track::hasSession());
  bool ended = false;
  for (const auto& file : std::filesystem::directory_iterator(dir_)) {
    for (const test::TrackRecord& r : test::readTrackLog(file.path().string())) {
      ended = ended || test::recordType(r) == "session.sessionEnd";
    }
  }
  EXPECT_TRUE(ended);
}

// Track answers on any thread through the context that is current: a context made and destroyed
// on the main thread meanwhile is never read after it is freed (AddressSanitizer reports the
// read of a freed context).
TEST(EngineContextTest, TrackOnAnotherThreadNeverReadsAContextFreedMeanwhile) {
  EngineContext base;
  std::atomic<bool> stop{false};
  std::thread other([&stop] {
    while (!stop.load(std::memory_order_relaxed)) EXPECT_FALSE(Track::hasSession());
  });
  for (int32_t i = 0; i < 200000; ++i) std::make_unique<EngineContext>().reset();
  stop.store(true);
  other.join();
  EXPECT_TRUE(base.isCurrent());
}

}  // namespace
}  // namespace ostrel
