/*
 * Keeps one process-wide client factory behind a mutex and makes clients from it. create() copies
 * the factory under the lock and calls it after the lock is released. When no factory is
 * installed, or the factory returns null, create() gives a client whose downloads fail at once.
 */
#include "common/ostrel/http_client.h"

#include <mutex>
#include <utility>

namespace ostrel {

namespace {

// The client used while no transport is installed: a download fails as soon as it starts.
class UnavailableHTTPClient : public HTTPClient {
 public:
  void downloadFile(const String&, const String&) override { m_status = FAILED; }
  int32_t getStatus() override { return m_status; }
  void reset() override { m_status = IDLE; }

 private:
  int32_t m_status = IDLE;
};

std::mutex g_factoryMutex;
HTTPClient::Factory& factorySlot() {
  static HTTPClient::Factory factory;
  return factory;
}

}  // namespace

HTTPClient::Factory HTTPClient::setFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(g_factoryMutex);
  // The previous factory is returned, so a caller can put it back later.
  return std::exchange(factorySlot(), std::move(factory));
}

std::unique_ptr<HTTPClient> HTTPClient::create() {
  Factory factory;
  {
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    factory = factorySlot();
  }
  std::unique_ptr<HTTPClient> client;
  if (factory) client = factory();
  if (!client) client = std::make_unique<UnavailableHTTPClient>();
  return client;
}

}  // namespace ostrel
