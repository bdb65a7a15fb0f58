// Runs the content fingerprint handling on arbitrary fingerprints. The input is three texts
// separated by NUL bytes: the shipped fingerprint, the updated fingerprint and the server's
// fingerprint. The start-up version check (which deletes updated files) and the change list must
// never touch a file outside the updated root, and every name they hand on must be a safe
// relative name. The content update then starts on the server's fingerprint (its downloads fail
// at once on the host platform): it must write nothing outside the updated root and its staging
// folder, and refuse a fingerprint that names an unsafe file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/flow/content_update.h"
#include "common/ostrel/data_loader.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_json_parser.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/host_platform.h"

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

fs::path g_root;
std::unique_ptr<HostPlatform> g_platform;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_fingerprint: %s\n", what);
    std::abort();
  }
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Debugger::setQuiet(true);
  g_root = fs::temp_directory_path() / ("fuzz_fingerprint_" + std::to_string(getpid()));
  fs::remove_all(g_root);
  HostRoots roots;
  roots.content = (g_root / "content").string();
  roots.documents = (g_root / "documents").string();
  roots.temporary = g_root.string();
  g_platform = std::make_unique<HostPlatform>(roots);
  installPlatform(g_platform.get());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string parts[3];
  size_t part = 0;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part < 2) {
      ++part;
    } else {
      parts[part].push_back(static_cast<char>(data[i]));
    }
  }
  // Files that must survive whatever the fingerprints name.
  const fs::path outside = g_root / "victim.txt";
  const fs::path shipped = g_root / "content" / "keep.txt";
  Write(outside, "outside");
  Write(shipped, "shipped");
  Write(g_root / "content" / "fingerprint.json", parts[0]);
  Write(g_root / "documents" / "updated" / "fingerprint.json", parts[1]);
  Write(g_root / "documents" / "updated" / "a.txt", "updated");

  ResourceManager::init(new DataLoaderFactory(), (g_root / "content").c_str());
  Check(fs::exists(outside), "a file outside the updated root was deleted");
  Check(fs::exists(shipped), "a shipped file was deleted");

  ResourceListener listener;
  listener.addFile(ResourceManager::kFingerprintFile);
  listener.startLoading();
  while (ResourceManager::getQueuedCount() > 0) ResourceManager::loadNextResource();
  ResourceManager::getMasterHash();
  std::unique_ptr<LogicJSONObject> server(LogicJSONParser::parseObject(String(parts[2].c_str())));
  if (server) {
    const LogicArrayList<String> changed = ResourceManager::getChangedFiles(server.get());
    for (int32_t i = 0; i < changed.size(); ++i) {
      Check(FileSystem::isSafeRelativeName(changed.get(i).c_str()), "an unsafe name was listed");
    }
    ResourceManager::removeFilesInFingerprint(server.get());
  }
  {
    ContentUpdate update(ContentUpdate::Services{});
    const bool started = update.start(std::make_unique<String>(parts[2].c_str()),
                                      std::make_unique<String>("http://127.0.0.1:9/content"));
    for (int i = 0; started && i < 3; ++i) update.update();
    for (int32_t i = 0; i < update.getChangedFiles().size(); ++i) {
      Check(FileSystem::isSafeRelativeName(update.getChangedFiles().get(i).c_str()),
            "the content update took an unsafe name");
    }
    for (const auto& entry : fs::recursive_directory_iterator(g_root)) {
      const std::string path = entry.path().string();
      Check(path.rfind((g_root / "documents").string(), 0) == 0 ||
                path.rfind((g_root / "content").string(), 0) == 0 || entry.path() == outside,
            "the content update wrote outside the documents");
    }
  }
  int32_t major, minor, patch;
  ResourceManager::parseVersion(&major, &minor, &patch, String(parts[2].c_str()));
  ResourceManager::destroy();
  Check(fs::exists(outside), "a file outside the updated root was deleted");
  Check(fs::exists(shipped), "a shipped file was deleted");
  return 0;
}
