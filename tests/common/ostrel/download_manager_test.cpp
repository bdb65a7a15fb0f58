#include "common/ostrel/download_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/host_platform.h"
#include "common/platform/platform.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

// A client whose status the test sets, as the transfer would; it records what it was asked.
class ScriptedClient : public HTTPClient {
 public:
  int32_t status = IDLE;
  std::vector<std::string> started;  // "url>file"
  int32_t resets = 0;

  void downloadFile(const std::string& url, const std::string& file) override {
    EXPECT_NE(status, ACTIVE) << "a download started on a busy client";
    started.push_back(std::string(url.c_str()) + ">" + file.c_str());
    status = ACTIVE;
  }
  int32_t getStatus() override { return status; }
  void reset() override {
    ++resets;
    status = IDLE;
  }
};

// A platform whose clients are scripted ones, counted.
class CountingPlatform : public HostPlatform {
 public:
  int32_t made = 0;
  std::unique_ptr<HTTPClient> createHTTPClient() override {
    ++made;
    return std::make_unique<ScriptedClient>();
  }
};

class DownloadManagerTest : public test::WarningLogTest {
 protected:
  // A manager over scripted clients; clients_[i] is slot i.
  std::unique_ptr<DownloadManager> make(int32_t slots) {
    return std::make_unique<DownloadManager>(slots, [this]() -> std::unique_ptr<HTTPClient> {
      auto client = std::make_unique<ScriptedClient>();
      clients_.push_back(client.get());
      return client;
    });
  }
  static void queue(DownloadManager& m, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
      m.addDownload(String(("http://h/" + n).c_str()), String(("/d/" + n).c_str()));
    }
  }
  std::vector<ScriptedClient*> clients_;
};

TEST_F(DownloadManagerTest, QueueIsTakenFromTheEndOverTheSlots) {
  auto m = make(2);
  ASSERT_EQ(clients_.size(), 2u);
  queue(*m, {"A", "B", "C", "D", "E"});
  EXPECT_EQ(m->getPendingCount(), 5);

  m->update();
  EXPECT_EQ(clients_[0]->started, (std::vector<std::string>{"http://h/E>/d/E"}));
  EXPECT_EQ(clients_[1]->started, (std::vector<std::string>{"http://h/D>/d/D"}));
  EXPECT_EQ(m->getPendingCount(), 5) << "3 queued + 2 active";

  // Nothing finished: nothing new starts.
  m->update();
  EXPECT_EQ(clients_[0]->started.size(), 1u);

  // Slot 1 finishes (status 0): C starts there.
  clients_[1]->status = HTTPClient::IDLE;
  m->update();
  EXPECT_EQ(clients_[1]->started.back(), "http://h/C>/d/C");
  EXPECT_EQ(m->getPendingCount(), 4);

  // Any status other than active or failed is a free slot.
  clients_[0]->status = 2;
  clients_[1]->status = HTTPClient::IDLE;
  m->update();
  EXPECT_EQ(clients_[0]->started.back(), "http://h/B>/d/B");
  EXPECT_EQ(clients_[1]->started.back(), "http://h/A>/d/A");
  clients_[0]->status = clients_[1]->status = HTTPClient::IDLE;
  EXPECT_EQ(m->getPendingCount(), 0);
  EXPECT_EQ(m->getFailureCount(), 0);
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(DownloadManagerTest, FailureWithItemsQueuedIsCountedAndTheSlotStartsTheNextItem) {
  auto m = make(2);
  queue(*m, {"A", "B", "C"});
  m->update();  // C in slot 0, B in slot 1
  clients_[0]->status = HTTPClient::FAILED;
  EXPECT_EQ(m->getPendingCount(), 3) << "the failure still waits to be counted";
  m->update();
  EXPECT_EQ(m->getFailureCount(), 1);
  EXPECT_EQ(clients_[0]->resets, 1);
  EXPECT_EQ(clients_[0]->started.back(), "http://h/A>/d/A");
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{"Download failed for http://h/C"}));
}

// The last downloads fail after the queue has emptied: the owner that waits for the pending
// count to reach 0 must find both failures counted.
TEST_F(DownloadManagerTest, FailuresAfterTheQueueEmptiedAreCounted) {
  auto m = make(2);
  queue(*m, {"A", "B"});
  m->update();
  EXPECT_EQ(m->getPendingCount(), 2);

  clients_[0]->status = HTTPClient::FAILED;  // B
  clients_[1]->status = HTTPClient::FAILED;  // A
  EXPECT_EQ(m->getPendingCount(), 2) << "a failure is pending until update counts it";
  m->update();
  EXPECT_EQ(m->getPendingCount(), 0);
  EXPECT_EQ(m->getFailureCount(), 2);
  EXPECT_EQ(clients_[0]->status, HTTPClient::IDLE);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{"Download failed for http://h/B",
                                                      "Download failed for http://h/A"}));
  // Counted once.
  m->update();
  EXPECT_EQ(m->getFailureCount(), 2);
}

TEST_F(DownloadManagerTest, WithoutATransportEveryDownloadFails) {
  HostPlatform withoutTransport;
  std::optional<ScopedPlatform> installed(&withoutTransport);
  DownloadManager m(2);
  m.addDownload("http://h/x", "/d/x");
  m.update();
  EXPECT_EQ(m.getPendingCount(), 1);
  m.update();
  EXPECT_EQ(m.getPendingCount(), 0);
  EXPECT_EQ(m.getFailureCount(), 1);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{"Download failed for http://h/x"}));
  installed.reset();

  // The installed platform makes the clients of a manager built without a factory.
  CountingPlatform counting;
  ScopedPlatform scoped(&counting);
  DownloadManager three(3);
  EXPECT_EQ(counting.made, 3);
}

}  // namespace
}  // namespace ostrel
