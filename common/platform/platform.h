// Platform: everything the engine asks of the machine it runs on, behind one small interface.
//
// The engine never reaches the operating system, the runtime or a window system directly: it
// asks the installed Platform. The application installs the implementation that fits where it
// runs (HostPlatform on a plain host, RuntimePlatform inside the runtime, sharing its sandbox,
// content folder and device identity); tests install their own with ScopedPlatform.
//
// What is here so far:
// - files and roots: the content folder, the documents directory, the temporary directory,
//   existence, directory creation and removal of files, the host path of a device path;
// - time: the wall clock and a monotonic media clock;
// - device answers: hardware model, system version, device name, the device's identity
//   (device_identity.h) and opening URLs (nothing opened unless a platform serves it);
// - the device's persistent key-value store (key_value_store.h);
// - HTTP downloads (http_client.h) and the text input's editor (text_input.h);
// - native dialogs, notifications and media views (device_services.h), the in-app store
//   (billing_store.h), the social network and Game Center (social_services.h): inert unless a
//   platform serves them;
// - TCP client sockets with name resolution (socket.h), host sockets unless overridden;
// - threads and locks: Mutex and Thread of platform_thread.h, plain host primitives;
// - the sound output (audio_service.h), where the platform has one.
// Services that nothing in the engine uses yet are added with their users.
// GL is reached through the engine's GL table (common/ostrel/flash/gl_api.h): the platform
// that owns a GL context installs its table there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/audio_service.h"
#include "common/platform/billing_store.h"
#include "common/platform/device_identity.h"
#include "common/platform/device_services.h"
#include "common/platform/http_client.h"
#include "common/platform/key_value_store.h"
#include "common/platform/social_services.h"
#include "common/platform/socket.h"
#include "common/platform/text_input.h"

namespace ostrel {

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Files and roots ---------------------------------------------------------------------
  // The folder that holds the content the application ships with (read-only); "" when none.
  virtual std::string contentRoot() = 0;
  // The user's documents directory (persistent, writable); "" while it is not known.
  virtual std::string documentsDirectory() = 0;
  // A writable directory for short-lived files; never "".
  virtual std::string temporaryDirectory() = 0;
  // True when the path names an existing file or directory.
  virtual bool fileExists(const char* path) = 0;
  // Creates the directory and its missing parents; true when it exists afterwards.
  virtual bool createDirectories(const char* path) = 0;
  // Removes one file: 0 on success, else a non-zero error number.
  virtual int32_t removeFile(const char* path) = 0;
  // The host path of a folder or file as the device names it: the application controller hands
  // the game its documents folder in the device's own terms ("/sandbox/Documents" inside the
  // runtime, a folder of the sandbox). The default (a plain host): the path itself.
  virtual std::string hostPath(const std::string& devicePath) { return devicePath; }

  // --- Time --------------------------------------------------------------------------------
  // Milliseconds since 1970-01-01 UTC.
  virtual int64_t currentTimeMillis() = 0;
  // Seconds of a monotonic clock (the media clock); only differences are meaningful.
  virtual double mediaTimeSeconds() = 0;

  // --- Device answers ----------------------------------------------------------------------
  // Hardware model in the device's own form, such as "iPhone5,1" or "iPad1,1".
  virtual std::string hardwareModel() = 0;
  virtual std::string systemVersion() = 0;
  virtual std::string deviceName() = 0;
  // Host name, device identifiers and network interfaces (device_identity.h); empty unless the
  // platform knows them.
  virtual DeviceIdentity deviceIdentity() { return {}; }
  // Hands the URL to the machine's opener without waiting for it: true when it did (the opener
  // may still answer later that nothing opens the link: takeUnopenedURLs), false when it is not
  // opened (the default: a platform without an opener opens nothing).
  virtual bool openURL(const std::string& url);
  // The links handed on by openURL that the opener has answered, since the last call, it could
  // not open; the game asks every frame on its own thread. The default: none.
  virtual std::vector<std::string> takeUnopenedURLs() { return {}; }

  // --- Key-value store -----------------------------------------------------------------------
  // The device's persistent store; owned by the platform and alive as long as it is.
  virtual KeyValueStore& keyValueStore() = 0;

  // --- HTTP ----------------------------------------------------------------------------------
  // A new download client, owned by the caller; never null.
  virtual std::unique_ptr<HTTPClient> createHTTPClient() = 0;

  // --- Text input ----------------------------------------------------------------------------
  // A new hidden editor with its keyboard, owned by the caller; never null.
  virtual std::unique_ptr<TextInputEditor> createTextInput() = 0;

  // --- Dialogs, notifications, media ------------------------------------------------------
  // Shows a modal alert; `answer` (may be empty) hears the pressed button on the game's thread.
  // The default shows nothing and never answers.
  virtual void showDialog(const DialogRequest& request, DialogAnswer answer);
  // The default: no notification centre (NullNotificationCenter).
  virtual NotificationCenter& notifications();
  // The default: no media views (NullMediaViews).
  virtual MediaViews& mediaViews();
  // The in-app store (billing_store.h), owned by the platform. The default: no store
  // (NullBillingStore: payments are not allowed).
  virtual BillingStore& billingStore();

  // --- Social network and Game Center -------------------------------------------------------
  // The defaults: nobody logs in (NullSocialNetwork), no local player (NullGameCenterService).
  virtual SocialNetwork& socialNetwork();
  virtual GameCenterService& gameCenter();

  // --- Sockets -------------------------------------------------------------------------------
  // A new TCP client socket, owned by the caller; never null. The host's sockets
  // (HostSocket) unless a platform serves them otherwise.
  virtual std::unique_ptr<Socket> createSocket();

  // --- Audio ---------------------------------------------------------------------------------
  // The sound output (audio_service.h), owned by the platform; null when there is none (the
  // sound system then runs without sound).
  virtual AudioService* audioService() { return nullptr; }

  // --- Memory --------------------------------------------------------------------------------
  // Hands the heap memory the process has freed back to the system: an allocator keeps freed
  // blocks for later requests, so what a torn-down game and its loading held otherwise stays
  // with the process. The game asks once a game has been built. The default keeps it.
  virtual void releaseFreeMemory() {}
};

// The installed platform; a HostPlatform with its default roots until one is installed.
Platform& platform();
// Installs `platform` (not owned; nullptr restores the default) and returns the previous one
// (nullptr when that was the default). Install at start-up, before the engine runs.
Platform* installPlatform(Platform* platform);
// Counts installations: caches built from the platform's answers compare it to know when to
// build again.
uint32_t platformGeneration();

// Installs a platform for the lifetime of the object and restores the previous one after.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform* platform) : m_previous(installPlatform(platform)) {}
  ~ScopedPlatform() { installPlatform(m_previous); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;

 private:
  Platform* m_previous;
};

}  // namespace ostrel
