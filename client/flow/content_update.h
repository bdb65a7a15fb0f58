// ContentUpdate: the content update the server orders when the client's content is older than
// its own (the login refusal with code 7, through InitMode::startContentUpdate).
//
// It compares the server's fingerprint with the loaded local one, downloads every new or changed
// file into a staging folder beside the updated-assets root (the content URL, "/", the server's
// master hash, "/", the file's relative name), checks each file's SHA-1 against the server's
// fingerprint, moves the files into the updated-assets root under their relative names, writes
// the server's fingerprint there as the new local "fingerprint.json" (through a temporary file,
// every write checked, then renamed), drops the content loaded from the old files and asks for
// a restart, after which the resource manager reads the updated copies.
//
// Sound behaviour in place of the reference's: a fingerprint naming any unsafe file ("..",
// absolute, a backslash, a NUL) is refused whole before anything is written; a missing or empty
// content URL is a failed update (state back to none), never a restart that claims the new
// version; a second start while one runs is refused (no second downloader, no two downloads
// into one file); a file whose hash does not match, or a failed move or fingerprint write, fails
// the update like a failed download (restart, retried from the start); URLs and paths are joined
// without the formatting cut.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"
#include "common/platform/http_client.h"

namespace ostrel {

class DownloadManager;

class ContentUpdate {
 public:
  static constexpr int32_t kNone = 0;
  static constexpr int32_t kDownloading = 1;
  static constexpr int32_t kFinished = 2;
  static constexpr int32_t kParallelDownloads = 2;

  struct Services {
    // Makes the download clients (empty: the platform's).
    HTTPClient::Factory clients;
    // Asks the game for a restart (a new start-up mode and login).
    std::function<void()> restart;
    // Drops the content loaded from the old files (data tables, fonts, the loading screen's
    // clips); the update unloads the changed files and the fingerprint itself.
    std::function<void()> dropContent;
  };

  explicit ContentUpdate(Services services);
  ~ContentUpdate();
  ContentUpdate(const ContentUpdate&) = delete;
  ContentUpdate& operator=(const ContentUpdate&) = delete;

  // Starts the update with the server's fingerprint text and content URL (either may be null);
  // true when downloads are queued (state kDownloading).
  bool start(std::unique_ptr<String> fingerprint, std::unique_ptr<String> contentUrl);
  // Once per frame while downloading: runs the downloads and finishes the update.
  void update();

  int32_t getState() const { return m_state; }
  // 1 - pending / total while downloading; 0 before downloads are queued.
  float getProgress() const;
  // The changed files, in the server's order.
  const LogicArrayList<String>& getChangedFiles() const { return m_changedFiles; }

  // The lower-case hexadecimal SHA-1 of a file, or "" when it cannot be read.
  static std::string fileSha1(const std::string& path);

 private:
  void finish();
  void fail(const char* why);

  Services m_services;
  std::unique_ptr<String> m_fingerprint;
  std::unique_ptr<DownloadManager> m_downloads;
  LogicArrayList<String> m_changedFiles;
  std::map<std::string, std::string> m_expectedSha;  // relative name -> server's hash
  std::string m_stagingRoot;
  int32_t m_total = 0;
  int32_t m_state = kNone;
};

}  // namespace ostrel
