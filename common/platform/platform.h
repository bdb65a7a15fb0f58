// Platform: everything the engine asks of the machine it runs on, behind one small interface.
//
// The engine never reaches the operating system, the runtime or a window system directly: it
// asks the installed Platform. The application installs the implementation that fits where it
// runs (HostPlatform on a plain host, RuntimePlatform inside the runtime, sharing its sandbox,
// content folder and device identity); tests install their own with ScopedPlatform.
//
// What is here so far:
// - files and roots: the content folder, the documents directory, the temporary directory,
//   existence, directory creation and removal of files;
// - time: the wall clock and a monotonic media clock;
// - device answers: hardware model, system version, device name;
// - the device's persistent key-value store (key_value_store.h);
// - HTTP downloads (http_client.h) and the text input's editor (text_input.h);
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

#include "common/platform/audio_service.h"
#include "common/platform/http_client.h"
#include "common/platform/key_value_store.h"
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

  // --- Key-value store -----------------------------------------------------------------------
  // The device's persistent store; owned by the platform and alive as long as it is.
  virtual KeyValueStore& keyValueStore() = 0;

  // --- HTTP ----------------------------------------------------------------------------------
  // A new download client, owned by the caller; never null.
  virtual std::unique_ptr<HTTPClient> createHTTPClient() = 0;

  // --- Text input ----------------------------------------------------------------------------
  // A new hidden editor with its keyboard, owned by the caller; never null.
  virtual std::unique_ptr<TextInputEditor> createTextInput() = 0;

  // --- Sockets -------------------------------------------------------------------------------
  // A new TCP client socket, owned by the caller; never null. The host's sockets
  // (HostSocket) unless a platform serves them otherwise.
  virtual std::unique_ptr<Socket> createSocket();

  // --- Audio ---------------------------------------------------------------------------------
  // The sound output (audio_service.h), owned by the platform; null when there is none (the
  // sound system then runs without sound).
  virtual AudioService* audioService() { return nullptr; }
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
