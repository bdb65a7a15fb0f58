// DownloadManager: a queue of file downloads run over a fixed number of HTTPClient slots.
//
// Each slot downloads one URL into one file at a time. update, once per frame, counts the
// slots whose download failed and hands queued items to the free slots; the owner waits for
// getPendingCount to reach 0 and then reads getFailureCount to know whether everything arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/ostrel/string.h"
#include "common/platform/http_client.h"

namespace ostrel {

class DownloadManager {
 public:
  struct Item {
    String url;
    String file;  // the local target path
  };

  // `slotCount` clients made by `factory` (empty: the installed platform's).
  explicit DownloadManager(int32_t slotCount, const HTTPClient::Factory& factory = {});
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  // Queues a download. Work is taken from the end of the queue: the last added starts first.
  void addDownload(const String& url, const String& file);

  // Once per frame: counts every failed slot (warning "Download failed for <url>"), resets it,
  // and starts queued items on the slots that are not transferring.
  void update();

  // Queued items plus slots still transferring or holding a failure that update has not
  // counted yet; 0 means every download has ended and every failure is in getFailureCount.
  int32_t getPendingCount() const;
  int32_t getFailureCount() const { return m_failureCount; }
  int32_t getSlotCount() const { return m_slotCount; }

 private:
  std::vector<Item> m_queue;
  int32_t m_slotCount;
  int32_t m_failureCount = 0;
  std::vector<std::unique_ptr<HTTPClient>> m_clients;
  std::vector<Item> m_current;
};

}  // namespace ostrel
