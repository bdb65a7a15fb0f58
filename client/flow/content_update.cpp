/*
 * Fetches the files a server fingerprint lists as changed into a staging directory beside the
 * updated-assets root, checks each against the fingerprint's SHA-1, moves them into place, writes
 * the fingerprint and asks for a restart. start parses and checks the fingerprint and queues the
 * downloads; update drives the DownloadManager each call and hands over to finish once nothing is
 * pending, or to fail on any failed download. Both fail and finish drop the download manager and
 * call the restart service. start fills m_expectedSha, m_changedFiles and m_stagingRoot, which
 * finish reads, so only a successful start makes finish meaningful.
 */
#include "client/flow/content_update.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/ostrel/debugger.h"
#include "common/ostrel/download_manager.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// The directory part of a path (before its last "/"), created with its parents.
bool makeParent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // No slash means no directory part; a slash at index 0 means the parent is the filesystem root.
  // For "a/b/c.sc" the directories "a/b" are created.
  if (slash == std::string::npos || slash == 0) return true;
  return platform().createDirectories(path.substr(0, slash).c_str());
}

// The text of element[key], or null.
const String* textOf(const LogicJSONObject* object, const char* key) {
  if (object == nullptr) return nullptr;
  const LogicJSONString* value = object->getJSONString(String(key));
  return value != nullptr ? value->getStringValue() : nullptr;
}

bool isSafeName(const String& name) {
  // The byte-length check refuses a name holding an embedded NUL, whose c_str() would be cut short
  // at that byte.
  return FileSystem::isSafeRelativeName(name.c_str()) &&
         static_cast<size_t>(name.getByteLength()) == std::strlen(name.c_str());
}

// Writes the bytes to `path` through "<path>.tmp": every write and the close checked, then
// renamed over the old file. False (and no change to `path`) on any failure.
bool writeAtomically(const std::string& path, const char* bytes, size_t length) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = length == 0 || std::fwrite(bytes, 1, length, file) == length;
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  // Short-circuiting renames only when the write, flush and close all succeeded; on any failure
  // the temporary file is removed and the old file is left as it was.
  if (!written || !flushed || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// ASCII-only case folding, so a hex hash written in upper case in the fingerprint still matches
// fileSha1's lower-case text.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

ContentUpdate::ContentUpdate(Services services) : m_services(std::move(services)) {}

ContentUpdate::~ContentUpdate() = default;

// Streams the file through SHA-1 in 16 KiB blocks. It returns an empty string when the file cannot
// be opened or any read or digest step fails; otherwise it returns two lower-case hex characters
// per digest byte, 40 for SHA-1.
std::string ContentUpdate::fileSha1(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1;
  unsigned char buffer[16384];
  size_t n = 0;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    ok = EVP_DigestUpdate(context, buffer, n) == 1;
  }
  // fread returns 0 both at end of file and on error, so ferror tells a read failure apart from a
  // clean end.
  ok = ok && std::ferror(file) == 0;
  std::fclose(file);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ok = ok && EVP_DigestFinal_ex(context, digest, &length) == 1;
  EVP_MD_CTX_free(context);
  if (!ok) return {};
  // High nibble first: byte 0xa5 gives "a5".
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

bool ContentUpdate::start(std::unique_ptr<String> fingerprint, std::unique_ptr<String> contentUrl) {
  // A second start is refused before m_fingerprint is touched, so the running update keeps its own
  // fingerprint.
  if (m_state == kDownloading || m_downloads != nullptr) {
    Debugger::warning("Content update already running: the second start is ignored");
    return false;
  }
  // Kept as raw text, because finish writes exactly these bytes to disk.
  m_fingerprint = std::move(fingerprint);
  if (m_fingerprint == nullptr) {
    Debugger::warning("Content update failed: pRemoteResourceDescriptor = 0");
    return false;
  }
  std::unique_ptr<LogicJSONObject> server(LogicJSONParser::parseObject(*m_fingerprint));
  if (server == nullptr) {
    Debugger::warning("Content update failed: pResourceDescriptorJSON = 0");
    return false;
  }
  // Every name the server lists must be safe before anything is fetched or written.
  m_expectedSha.clear();
  if (const LogicJSONArray* files = server->getJSONArray(String("files"))) {
    for (int32_t i = 0; i < files->size(); ++i) {
      const LogicJSONObject* element = files->getJSONObject(i);
      const String* name = textOf(element, "file");
      // Elements without a "file" key are skipped rather than refused.
      if (name == nullptr) continue;
      if (!isSafeName(*name)) {
        Debugger::warning(
            String("Content update refused: unsafe file name in the fingerprint: ") + *name);
        return false;
      }
      const String* sha = textOf(element, "sha");
      // A missing "sha" is stored as empty, which a successful fileSha1 never equals, so that file
      // fails verification in finish. A duplicated name keeps its last hash.
      m_expectedSha[name->c_str()] = sha != nullptr ? sha->c_str() : "";
    }
  }
  if (contentUrl == nullptr) {
    Debugger::warning("Content update content URL is NULL!");
    return false;
  }
  if (contentUrl->isEmpty()) {
    Debugger::warning("Content update content URL is empty!");
    return false;
  }
  const String* masterHash = textOf(server.get(), "sha");
  const String updatedRoot = FileSystem::getUpdatedRoot();
  if (masterHash == nullptr || updatedRoot.isEmpty()) {
    Debugger::warning("Content update failed: no master hash or no updated-assets root");
    return false;
  }
  m_changedFiles = ResourceManager::getChangedFiles(server.get());
  m_downloads = std::make_unique<DownloadManager>(kParallelDownloads, m_services.clients);
  // Joined without a formatting cut, so long URLs and paths stay whole.
  const std::string base = std::string(contentUrl->c_str()) + "/" + masterHash->c_str() + "/";
  // Downloads land under "<root>.incoming", so half-written files never sit in the updated root
  // itself.
  m_stagingRoot = std::string(updatedRoot.c_str()) + ".incoming";
  for (int32_t i = 0; i < m_changedFiles.size(); ++i) {
    const std::string name = m_changedFiles.get(i).c_str();
    const std::string staged = m_stagingRoot + "/" + name;
    // A stale staged copy from an earlier attempt is removed before its download is queued.
    platform().removeFile(staged.c_str());
    makeParent(staged);
    m_downloads->addDownload(String((base + name).c_str()), String(staged.c_str()));
  }
  // Taken after every file is queued: with 4 files and 1 still pending, getProgress gives 0.75.
  m_total = m_downloads->getPendingCount();
  m_state = kDownloading;
  Debugger::doLog("[flow] content update: %d files to download\n", m_total);
  return true;
}

float ContentUpdate::getProgress() const {
  // 0 before start, when nothing needs downloading, and after fail or finish has reset the
  // downloads.
  if (m_total <= 0 || m_downloads == nullptr) return 0.0f;
  return 1.0f - static_cast<float>(m_downloads->getPendingCount()) / static_cast<float>(m_total);
}

void ContentUpdate::update() {
  if (m_state != kDownloading || m_downloads == nullptr) return;
  m_downloads->update();
  // Checked before the pending count, so one failed file aborts the whole update instead of
  // letting finish run.
  if (m_downloads->getFailureCount() > 0) {
    fail("Content update failed. Trying again...");
    return;
  }
  if (m_downloads->getPendingCount() != 0) return;
  finish();
}

void ContentUpdate::fail(const char* why) {
  Debugger::warning(why);
  // The state stays downloading until the restart replaces the start-up mode; nothing more runs.
  m_downloads.reset();
  if (m_services.restart) m_services.restart();
}

void ContentUpdate::finish() {
  const std::string updatedRoot = FileSystem::getUpdatedRoot().c_str();
  // Every file must be what the server's fingerprint says before any goes into place.
  for (int32_t i = 0; i < m_changedFiles.size(); ++i) {
    const std::string name = m_changedFiles.get(i).c_str();
    const std::string sha = fileSha1(m_stagingRoot + "/" + name);
    // operator[] inserts an empty hash for a name the fingerprint did not list, and an empty hash
    // never matches.
    if (sha.empty() || !equalsIgnoringCase(sha, m_expectedSha[name])) {
      Debugger::warning(String("Content update: wrong hash for ") + name.c_str());
      fail("Content update failed. Trying again...");
      return;
    }
  }
  // Files are moved only after all of them have been verified.
  for (int32_t i = 0; i < m_changedFiles.size(); ++i) {
    const std::string name = m_changedFiles.get(i).c_str();
    const std::string target = updatedRoot + "/" + name;
    makeParent(target);
    if (std::rename((m_stagingRoot + "/" + name).c_str(), target.c_str()) != 0) {
      Debugger::warning(String("Content update: cannot place ") + name.c_str());
      fail("Content update failed. Trying again...");
      return;
    }
  }
  const std::string fingerprintPath = updatedRoot + "/" + ResourceManager::kFingerprintFile;
  makeParent(fingerprintPath);
  // The fingerprint is written last, only after every changed file is in place.
  if (!writeAtomically(fingerprintPath, m_fingerprint->c_str(),
                       static_cast<size_t>(m_fingerprint->getByteLength()))) {
    fail("Content update failed: the fingerprint cannot be written. Trying again...");
    return;
  }
  // The content is dropped before the changed files and the fingerprint are unloaded from the
  // ResourceManager.
  if (m_services.dropContent) m_services.dropContent();
  for (int32_t i = m_changedFiles.size() - 1; i >= 0; --i) {
    ResourceManager::unloadResource(m_changedFiles.get(i));
  }
  ResourceManager::unloadResource(ResourceManager::kFingerprintFile);
  m_downloads.reset();
  m_state = kFinished;
  Debugger::doLog("[flow] content update: done, restarting\n");
  if (m_services.restart) m_services.restart();
}

}  // namespace ostrel
