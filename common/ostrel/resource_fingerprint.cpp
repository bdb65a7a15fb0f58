// The resource manager's operations on the content fingerprint "fingerprint.json".
#include <cstring>
#include <map>
#include <string>

#include "common/ostrel/data_loader.h"
#include "common/ostrel/debugger.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/logic_json_node.h"
#include "common/ostrel/logic_string_util.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/platform.h"

namespace ostrel {

namespace {

// Each key is built once on first use and then reused by every JSON lookup below.
const String& keySha() {
  static const String key("sha");
  return key;
}
const String& keyFile() {
  static const String key("file");
  return key;
}
const String& keyFiles() {
  static const String key("files");
  return key;
}
const String& keyVersion() {
  static const String key("version");
  return key;
}

// The "sha" text of a fingerprint, or null.
const String* masterHashOf(const LogicJSONObject* fingerprint) {
  if (fingerprint == nullptr) return nullptr;
  const LogicJSONString* sha = fingerprint->getJSONString(keySha());
  // Null when the fingerprint is null, when getJSONString finds no string under "sha", or when
  // that string has no value.
  return sha != nullptr ? sha->getStringValue() : nullptr;
}

// The root object of the loaded "fingerprint.json", or null.
LogicJSONObject* loadedFingerprint() {
  if (!ResourceManager::isResourceLoaded(ResourceManager::kFingerprintFile)) return nullptr;
  ResourceDataLoader* loader = ResourceManager::getResource(ResourceManager::kFingerprintFile);
  // The loader's type is checked before the static_cast, so a loader of another type is never
  // treated as DataLoaderJSON.
  if (loader == nullptr || loader->getType() != ResourceDataLoader::kTypeJSON) return nullptr;
  LogicJSONNode* root = static_cast<DataLoaderJSON*>(loader)->getRoot();
  if (root == nullptr || root->getType() != LogicJSONNode::kTypeObject) return nullptr;
  return static_cast<LogicJSONObject*>(root);
}

}  // namespace

void ResourceManager::parseVersion(int32_t* major, int32_t* minor, int32_t* patch,
                                   const String& version) {
  // All three outputs are zeroed first, so fields missing from the text stay 0; any of the
  // pointers may be null.
  int32_t* fields[3] = {major, minor, patch};
  for (int32_t* field : fields) {
    if (field != nullptr) *field = 0;
  }
  const char* p = version.c_str();
  const char* end = p + version.getByteLength();
  for (int32_t* field : fields) {
    const char* dot = p;
    while (dot < end && *dot != '.') ++dot;
    // Each field is the decimal value of the text before the next dot: "1.12" gives 1, 12 and 0,
    // "2.x.5" gives 2, 0 and 5, and a fourth part is ignored.
    if (field != nullptr) *field = LogicStringUtil::parseDecimal(p, static_cast<int32_t>(dot - p));
    if (dot >= end) break;
    p = dot + 1;
  }
}

int32_t ResourceManager::packVersion(int32_t major, int32_t minor, int32_t patch) {
  // Major goes to bits 20 and up, minor to bits 10 to 19, patch to bits 0 to 9, so packed values
  // compare as the versions do while minor and patch stay below 1024: 1.2.3 gives 1050627.
  return static_cast<int32_t>(static_cast<uint32_t>(major) << 20 |
                              static_cast<uint32_t>(minor) << 10 | static_cast<uint32_t>(patch));
}

void ResourceManager::removeUpdatedFiles(const char* name) {
  // The name is checked before it is joined to the updated root; a rejected name is only logged,
  // and a null one is shown as (null).
  if (!FileSystem::isSafeRelativeName(name)) {
    Debugger::warning(String::format("ResourceManager::removeUpdatedFiles refused %s",
                                     name != nullptr ? name : "(null)"));
    return;
  }
  const String root = FileSystem::getUpdatedRoot();
  // Without an updated root there is nothing to remove.
  if (root.isEmpty()) return;
  const String path = root + "/" + name;
  if (!FileSystem::fileExists(path)) return;
  const int32_t ret = platform().removeFile(path.c_str());
  // A non-zero result from the platform is only logged; the function returns normally either way.
  if (ret != 0) {
    Debugger::warning(String::format("ResourceManager::removeUpdatedFiles %s, ret %d ", name, ret));
  }
}

void ResourceManager::removeFilesInFingerprint(const LogicJSONObject* fingerprint) {
  if (fingerprint == nullptr) return;
  const LogicJSONArray* files = fingerprint->getJSONArray(keyFiles());
  if (files == nullptr) return;
  // Elements that are not objects, or that lack a "file" text, are skipped; each named file goes
  // through removeUpdatedFiles, so each name is checked there.
  for (int32_t i = 0; i < files->size(); ++i) {
    const LogicJSONObject* element = files->getJSONObject(i);
    if (element == nullptr) continue;
    const LogicJSONString* file = element->getJSONString(keyFile());
    if (file == nullptr || file->getStringValue() == nullptr) continue;
    removeUpdatedFiles(file->getStringValue()->c_str());
  }
}

void ResourceManager::checkFingerprintVersions() {
  // The setting is remembered and restored at the end, because both fingerprints are loaded by
  // switching it.
  const bool remembered = getUseUpdatedAssets();
  setUseUpdatedAssets(false);
  if (fileExists(kFingerprintFile)) {
    // The shipped fingerprint, taken over from its loader so that it outlives the unload.
    ResourceListener* shippedListener = new ResourceListener();
    shippedListener->addFile(kFingerprintFile);
    shippedListener->startLoading();
    loadNextResource();
    LogicJSONNode* shipped = nullptr;
    if (isResourceLoaded(kFingerprintFile)) {
      ResourceDataLoader* loader = getResource(kFingerprintFile);
      if (loader->getType() == ResourceDataLoader::kTypeJSON) {
        // The shipped tree is deleted by this function once the comparison is done.
        shipped = static_cast<DataLoaderJSON*>(loader)->takeRoot();
      }
    }
    unloadResource(kFingerprintFile);

    // The updated fingerprint: the updated copy when there is one, else the shipped one again.
    setUseUpdatedAssets(true);
    ResourceListener* updatedListener = new ResourceListener();
    updatedListener->addFile(kFingerprintFile);
    updatedListener->startLoading();
    loadNextResource();
    // updated is only read before the unloadResource call below.
    const LogicJSONObject* updated = loadedFingerprint();

    const LogicJSONObject* shippedObject =
        shipped != nullptr && shipped->getType() == LogicJSONNode::kTypeObject
            ? static_cast<const LogicJSONObject*>(shipped)
            : nullptr;
    const LogicJSONString* shippedVersion =
        shippedObject != nullptr ? shippedObject->getJSONString(keyVersion()) : nullptr;
    // Without a shipped version string, nothing is compared or removed.
    if (shippedVersion != nullptr && shippedVersion->getStringValue() != nullptr) {
      int32_t major, minor, patch;
      parseVersion(&major, &minor, &patch, *shippedVersion->getStringValue());
      const int32_t shippedPacked = packVersion(major, minor, patch);
      // An updated fingerprint without a version counts as 0, so any shipped version above 0.0.0
      // is newer and the updated files are removed.
      int32_t updatedPacked = 0;
      const LogicJSONString* updatedVersion =
          updated != nullptr ? updated->getJSONString(keyVersion()) : nullptr;
      if (updatedVersion != nullptr && updatedVersion->getStringValue() != nullptr) {
        parseVersion(&major, &minor, &patch, *updatedVersion->getStringValue());
        updatedPacked = packVersion(major, minor, patch);
      }
      // Only a strictly newer shipped version triggers removal: shipped 1.3.0 against updated
      // 1.2.9 compares 1051648 with 1050633.
      if (shippedPacked > updatedPacked) {
        Debugger::print("Deleting old updated assets");
        // Names listed by either fingerprint are removed, and the updated fingerprint file itself
        // is removed last.
        removeFilesInFingerprint(updated);
        removeFilesInFingerprint(shippedObject);
        removeUpdatedFiles(kFingerprintFile);
      }
    }

    delete shipped;
    unloadResource(kFingerprintFile);
    // The listeners are deleted only after both loads have run and the resource has been unloaded.
    delete updatedListener;
    delete shippedListener;
  }
  setUseUpdatedAssets(remembered);
}

String ResourceManager::getMasterHash() {
  const LogicJSONObject* local = loadedFingerprint();
  // When no fingerprint is loaded, an empty String is returned without a warning; a fingerprint
  // lacking "sha" does warn.
  if (local == nullptr) return String();
  const String* sha = masterHashOf(local);
  if (sha == nullptr) {
    Debugger::warning("No master hash found in resource fingerprint file");
    return String();
  }
  return *sha;
}

LogicArrayList<String> ResourceManager::getChangedFiles(const LogicJSONObject* server) {
  LogicArrayList<String> changed;
  // With updated assets off, no file is reported as changed.
  if (!getUseUpdatedAssets()) return changed;
  const LogicJSONObject* local = loadedFingerprint();
  if (local == nullptr) return changed;
  const String* localSha = masterHashOf(local);
  if (localSha == nullptr) {
    Debugger::warning("No master hash found in resource fingerprint file");
    return changed;
  }
  const String* serverSha = masterHashOf(server);
  if (serverSha == nullptr) {
    Debugger::warning("No master hash found in server's resource fingerprint file");
    return changed;
  }
  // Equal master hashes mean nothing changed, so the file lists are not compared.
  if (*localSha == *serverSha) return changed;

  // Local hashes by name; a later element with the same name wins.
  std::map<std::string, std::string> localHashes;
  if (const LogicJSONArray* files = local->getJSONArray(keyFiles())) {
    for (int32_t i = 0; i < files->size(); ++i) {
      const LogicJSONObject* element = files->getJSONObject(i);
      if (element == nullptr) continue;
      const LogicJSONString* file = element->getJSONString(keyFile());
      const LogicJSONString* sha = element->getJSONString(keySha());
      if (file == nullptr || file->getStringValue() == nullptr || sha == nullptr ||
          sha->getStringValue() == nullptr) {
        continue;
      }
      localHashes[file->getStringValue()->c_str()] = sha->getStringValue()->c_str();
    }
  }

  // server is not null here, since masterHashOf found its hash.
  const LogicJSONArray* files = server->getJSONArray(keyFiles());
  if (files == nullptr) return changed;
  for (int32_t i = 0; i < files->size(); ++i) {
    const LogicJSONObject* element = files->getJSONObject(i);
    if (element == nullptr) continue;
    const LogicJSONString* file = element->getJSONString(keyFile());
    if (file == nullptr || file->getStringValue() == nullptr) continue;
    const String& name = *file->getStringValue();
    // A name whose byte length differs from its strlen holds an embedded NUL; such names are
    // refused along with those isSafeRelativeName rejects.
    if (!FileSystem::isSafeRelativeName(name.c_str()) ||
        static_cast<size_t>(name.getByteLength()) != std::strlen(name.c_str())) {
      Debugger::warning(
          String::format("ResourceManager::getChangedFiles refused %s", name.c_str()));
      continue;
    }
    // An element without a hash cannot match: it counts as changed.
    const LogicJSONString* sha = element->getJSONString(keySha());
    // Example: a server element "a.csv" with no local entry, or whose sha differs from the local
    // one, is added; a matching name and hash is not.
    const auto known = localHashes.find(name.c_str());
    if (known == localHashes.end() || sha == nullptr || sha->getStringValue() == nullptr ||
        known->second != sha->getStringValue()->c_str()) {
      changed.add(name);
    }
  }
  return changed;
}

}  // namespace ostrel
