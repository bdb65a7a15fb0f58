/*
 * Runs queued downloads over a fixed set of HTTP clients, one per slot. The constructor gives
 * every slot a client: from the factory, else from the platform, else an UnavailableHTTPClient.
 * update, called repeatedly, counts and resets failed clients and hands the newest queued item to
 * each client that is not ACTIVE. It keeps that item in m_current under the same index, so a later
 * failure can name its URL. getPendingCount reaches 0 only once the queue is empty and no client
 * is active or holds an uncounted failure.
 */
#include "common/ostrel/download_manager.h"

#include <memory>
#include <utility>

#include "common/ostrel/debugger.h"
#include "common/platform/platform.h"

namespace ostrel {

DownloadManager::DownloadManager(int32_t slotCount, const HTTPClient::Factory& factory)
    : m_slotCount(slotCount > 0 ? slotCount : 0) {
  for (int32_t i = 0; i < m_slotCount; ++i) {
    std::unique_ptr<HTTPClient> client = factory ? factory() : platform().createHTTPClient();
    if (!client) client = platform().createHTTPClient();
    if (!client) client = std::make_unique<UnavailableHTTPClient>();
    m_clients.push_back(std::move(client));
  }
  // Parallel to m_clients: entry i is the item slot i was last given.
  m_current.resize(static_cast<size_t>(m_slotCount));
}

DownloadManager::~DownloadManager() {
  // Last slot first.
  while (!m_clients.empty()) m_clients.pop_back();
}

void DownloadManager::addDownload(const String& url, const String& file) {
  m_queue.push_back(Item{url, file});
}

void DownloadManager::update() {
  for (size_t i = 0; i < m_clients.size(); ++i) {
    HTTPClient& client = *m_clients[i];
    // Failures are counted in every update, also once the queue is empty, so that a download
    // failing last is never reported as a success.
    if (client.getStatus() == HTTPClient::FAILED) {
      Debugger::warning(String::format("Download failed for %s", m_current[i].url.c_str()));
      client.reset();
      ++m_failureCount;
    }
    if (m_queue.empty() || client.getStatus() == HTTPClient::ACTIVE) continue;
    Item item = std::move(m_queue.back());
    m_queue.pop_back();
    client.downloadFile(item.url.c_str(), item.file.c_str());
    m_current[i] = std::move(item);
  }
}

int32_t DownloadManager::getPendingCount() const {
  int32_t pending = static_cast<int32_t>(m_queue.size());
  for (const auto& client : m_clients) {
    int32_t status = client->getStatus();
    if (status == HTTPClient::ACTIVE || status == HTTPClient::FAILED) ++pending;
  }
  return pending;
}

}  // namespace ostrel
