// HostPlatform: the platform on a plain host, over the C++ standard library and POSIX.
//
// Roots, unless given: the content folder is $VARKO_CONTENT when set, else the "content" folder
// beside the executable's folder (a build tree's content/), else the one two levels above it
// (the source tree's content/); the documents directory is $VARKO_SANDBOX when set, else
// $XDG_DATA_HOME/varkorealm/sandbox, else ~/.local/share/varkorealm/sandbox (the same sandbox
// the runtime uses); the temporary directory is the system's.
//
// Its key-value store is in memory (it lives as long as the HostPlatform object), it has no HTTP
// transport of its own (every request fails at once unless a client factory is set, as the
// application sets the guest layer's) and its text input keeps the text and shows no keyboard.
#pragma once

#include <string>
#include <utility>

#include "common/platform/platform.h"

namespace ostrel {

struct HostRoots {
  std::string content;
  std::string documents;
  std::string temporary;
  // The roots this host uses when nothing else is said (see the file comment).
  static HostRoots defaults();
};

struct DeviceAnswers {
  std::string hardwareModel = "iPhone5,1";
  std::string systemVersion = "8.0";
  std::string deviceName = "iPhone";
  DeviceIdentity identity;  // nothing known unless given
};

class HostPlatform : public Platform {
 public:
  HostPlatform() : HostPlatform(HostRoots::defaults()) {}
  explicit HostPlatform(HostRoots roots, DeviceAnswers device = {});

  std::string contentRoot() override { return m_roots.content; }
  std::string documentsDirectory() override { return m_roots.documents; }
  std::string temporaryDirectory() override { return m_roots.temporary; }
  bool fileExists(const char* path) override;
  bool createDirectories(const char* path) override;
  int32_t removeFile(const char* path) override;

  int64_t currentTimeMillis() override;
  double mediaTimeSeconds() override;
  // The allocator's free pages go back to the system (glibc's malloc_trim).
  void releaseFreeMemory() override;

  std::string hardwareModel() override { return m_device.hardwareModel; }
  std::string systemVersion() override { return m_device.systemVersion; }
  std::string deviceName() override { return m_device.deviceName; }
  DeviceIdentity deviceIdentity() override { return m_device.identity; }

  KeyValueStore& keyValueStore() override { return m_keyValues; }
  std::unique_ptr<HTTPClient> createHTTPClient() override;
  std::unique_ptr<TextInputEditor> createTextInput() override;

  // The clients createHTTPClient makes from now on (empty: requests fail at once).
  void setHTTPClientFactory(HTTPClient::Factory factory) { m_httpClients = std::move(factory); }

  // The social network and Game Center served from now on (not owned, they must outlive their
  // use; null: the inert defaults). Tests install their doubles here.
  void setSocialServices(SocialNetwork* socialNetwork, GameCenterService* gameCenter) {
    m_socialNetwork = socialNetwork;
    m_gameCenter = gameCenter;
  }
  SocialNetwork& socialNetwork() override {
    return m_socialNetwork != nullptr ? *m_socialNetwork : Platform::socialNetwork();
  }
  GameCenterService& gameCenter() override {
    return m_gameCenter != nullptr ? *m_gameCenter : Platform::gameCenter();
  }

  // The notification centre and the media views served from now on (not owned, they must
  // outlive their use; null: the inert defaults).
  void setNotificationCenter(NotificationCenter* center) { m_notifications = center; }
  void setMediaViews(MediaViews* views) { m_mediaViews = views; }
  NotificationCenter& notifications() override {
    return m_notifications != nullptr ? *m_notifications : Platform::notifications();
  }
  MediaViews& mediaViews() override {
    return m_mediaViews != nullptr ? *m_mediaViews : Platform::mediaViews();
  }

 private:
  HTTPClient::Factory m_httpClients;
  SocialNetwork* m_socialNetwork = nullptr;
  GameCenterService* m_gameCenter = nullptr;
  NotificationCenter* m_notifications = nullptr;
  MediaViews* m_mediaViews = nullptr;
  HostRoots m_roots;
  DeviceAnswers m_device;
  MemoryKeyValueStore m_keyValues;
};

}  // namespace ostrel
