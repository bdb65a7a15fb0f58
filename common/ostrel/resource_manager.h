// The resource manager: the engine's registry of content files.
//
// Game code names the files it needs in a ResourceListener; starting the listener registers
// every new name and queues it. The game flow drains the queue one file at a time
// (loadNextResource takes the last queued name, so one listener's files load in the reverse
// order of addFile). Each load makes the file's loader through the DataLoaderFactory and reads
// the file from the updated-assets root when an updated copy exists there (and updated assets
// are in use), else from the resource directory. A listener completes (state 3,
// onResourcesLoaded) exactly once, when the last of its files is in. Content lives until
// unloadResource or destroy, whoever asked for it.
//
// The content fingerprint "fingerprint.json" ({"sha", "version", "files": [{"file", "sha"}]})
// describes one set of content. At init the shipped fingerprint's version is compared with the
// updated one's; an older updated set is deleted. Names taken from a fingerprint or from a
// server's file list are refused (a warning) unless they are safe relative names
// (FileSystem::isSafeRelativeName): nothing is read, written or deleted outside its root.
//
// All functions are static and run on the game's main thread. The manager's state belongs to
// the current engine context (common/ostrel/engine_context.h) and is unloaded with it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ostrel/logic_array_list.h"
#include "common/ostrel/string.h"

namespace ostrel {

class DataLoaderFactory;
class Font;
class HalvaneSWF;
class MovieClip;
class LogicJSONObject;
class ResourceDataLoader;

struct ResourceManagerState;

class ResourceListener {
 public:
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateLoading = 1;
  static constexpr int32_t kStateLoaded = 3;

  ResourceListener() = default;
  // A started listener leaves the entries it waits for; loaded content stays.
  virtual ~ResourceListener();
  ResourceListener(const ResourceListener&) = delete;
  ResourceListener& operator=(const ResourceListener&) = delete;

  // An empty name is the warning "ResourceListener.addFile: empty String" and adds nothing.
  void addFile(const String& name);
  void addFile(const char* name);
  // Registers and queues every file not yet known and waits for each; completes at once when
  // all are loaded already (also for an empty list).
  void startLoading();
  // Every listed file is loaded (true for an empty list).
  bool isLoaded() const;
  // Called once, when the last file is in.
  virtual void onResourcesLoaded() {}

  int32_t getState() const { return m_state; }
  const LogicArrayList<String>& getFiles() const { return m_files; }

 private:
  friend class ResourceManager;
  friend struct ResourceManagerState;

  LogicArrayList<String> m_files;
  int32_t m_state = kStateIdle;
  // The resource manager state (of the engine context current at startLoading) that the
  // listener is registered in; that state clears it when it is destroyed first, so a listener
  // destroyed under another context, or after its context, never touches a freed state.
  ResourceManagerState* m_registry = nullptr;
};

class ResourceManager {
 public:
  static constexpr const char* kFingerprintFile = "fingerprint.json";

  ResourceManager() = delete;

  // Takes ownership of factory (deleting the previous one), sets the resource directory when
  // not null, starts an empty queue, and runs the fingerprint version check.
  static void init(DataLoaderFactory* factory, const char* resourceDirectory);
  // Unloads everything, deletes the queue and the factory.
  static void destroy();

  static void setUseUpdatedAssets(bool use);
  static bool getUseUpdatedAssets();
  static int32_t getQueuedCount();
  // Loads the last queued name and removes it from the queue; nothing for an empty queue.
  static void loadNextResource();
  // Loads a registered file (see the file comment); the file then counts as loaded whatever
  // its loader reported. No loader for its suffix: warning "NO loader for : %s".
  static void loadResource(const char* name);
  // Removes a loaded file and deletes its loader; unregistered or unloaded names stay.
  static void unloadResource(const char* name);
  static void unloadResource(const String& name) { unloadResource(name.c_str()); }
  static bool isResourceLoaded(const char* name);
  // The file's loader (null while loading); an unknown name warns "Cant find resource: %s".
  // Owned by the manager: valid until the file is unloaded or reloaded, or the manager is
  // destroyed.
  static ResourceDataLoader* getResource(const char* name);
  // The loader's product (CSV node, texture, font, JSON root, text bytes), or null. Owned by
  // the loader, with the same lifetime.
  static void* getResourceData(const char* name);
  static void* getResourceData(const String& name) { return getResourceData(name.c_str()); }
  // The shipped path: the resource directory and the name joined with joinPath.
  static String getResourcePath(const char* name);
  // The shipped copy opens for reading (the updated root is not consulted).
  static bool fileExists(const char* name);
  static bool fileExists(const String& name) { return fileExists(name.c_str()); }
  // getFont, getSWF and getMovieClip are defined by the display target
  // (common/ostrel/flash/display_loaders.cpp), whose loaders make this content.
  // The loaded font of a ".fnt" file; none is the fatal error "No such font loaded: %s".
  // Owned by its loader: deleted when the file is unloaded or reloaded (holders watch it with
  // Font::watch).
  static Font* getFont(const char* name);
  // The asset file of a loaded ".sc" file; a file that is not loaded is the fatal error
  // "Trying to load MovieClip from resource which is not yet loaded: %s". Owned by its loader
  // until the file is unloaded or reloaded, then by the objects it handed out (SwfHold).
  static HalvaneSWF* getSWF(const char* name);
  // A new clip (owned by the caller) of the export in the asset file, or null with the warning
  // "Unable to create MovieClip, export name %s, file name %s".
  static MovieClip* getMovieClip(const char* fileName, const char* exportName);
  static MovieClip* getMovieClip(const String& fileName, const String& exportName) {
    return getMovieClip(fileName.c_str(), exportName.c_str());
  }
  static MovieClip* getMovieClip(const char* fileName, const String& exportName) {
    return getMovieClip(fileName, exportName.c_str());
  }
  // getSound and getMusic are defined by the client's sound system (client/sound/), whose
  // loaders make this content. The sound system's handle of a loaded sound file, or of a
  // loaded music file's track; a file that is not loaded is the fatal error "Trying to get a
  // sound which is not yet loaded: %s" or "Trying to get a music which is not yet loaded: "
  // followed by the name.
  static int32_t getSound(const char* name);
  static int32_t getMusic(const char* name);

  // --- Content fingerprint -----------------------------------------------------------------
  // Splits the dotted version at "." and reads the first three parts as decimal numbers
  // (leading digits, saturated to int32; an empty or missing part is 0).
  static void parseVersion(int32_t* major, int32_t* minor, int32_t* patch, const String& version);
  // major << 20 | minor << 10 | patch, as one signed 32-bit value (fields may overlap).
  static int32_t packVersion(int32_t major, int32_t minor, int32_t patch);
  // Deletes the updated copy of one file, when it exists. A failure warns
  // "ResourceManager::removeUpdatedFiles %s, ret %d "; an unsafe name is refused.
  static void removeUpdatedFiles(const char* name);
  // removeUpdatedFiles for the "file" of every element of the "files" array.
  static void removeFilesInFingerprint(const LogicJSONObject* fingerprint);
  // The "sha" of the loaded fingerprint; empty when it is not loaded or has none (a warning).
  static String getMasterHash();
  // The files the server's fingerprint lists that the loaded local fingerprint lacks or hashes
  // differently, in the server's order; empty when the master hashes are equal, when updated
  // assets are off, or when a fingerprint has no master hash (a warning). Unsafe names are
  // left out with a warning.
  static LogicArrayList<String> getChangedFiles(const LogicJSONObject* serverFingerprint);

 private:
  friend class ResourceListener;
  static void checkFingerprintVersions();
};

}  // namespace ostrel
