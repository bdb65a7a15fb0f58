// NSFileManager: real work on the host file system under the sandbox path mapping
// (libc/sandbox_paths.h). Reading (existence, directory listings) may look anywhere the mapping
// reaches; creating and removing happen only inside the sandbox: a path that maps to the
// shipped content, or that the mapping refuses (it climbs out of its root), is refused with 0.
// Host errors are reported only through the results; the error out-arguments are never filled
// with error objects.
//
// NSFileHandle writes files of the sandbox for the URL loading's downloads: a handle for
// writing opens an existing file (positioned at its start), `writeData:` writes the data's
// bytes, `offsetInFile` answers where the next write goes (a write that failed stops the
// offset there, so a caller comparing it with what it wrote sees the failure) and `closeFile`
// closes it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/libc/sandbox_paths.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

namespace fs = std::filesystem;
using u32 = uint32_t;

// The host path of a path argument (a string object; no text is the empty path).
fs::path MappedPath(Emulator& emulator, u32 path) {
  const std::optional<std::string_view> text = StringArgumentText(emulator.mem(), path);
  return HostPathForGuestPath(RootsOf(emulator), text.value_or(std::string_view{}));
}

// The mapped path when it lies inside the sandbox root, else nullopt (and a log line).
std::optional<fs::path> SandboxPathOf(Emulator& emulator, u32 path, const char* what) {
  const fs::path mapped = MappedPath(emulator, path);
  if (mapped.empty()) return std::nullopt;  // refused by the mapping, or no text
  const fs::path root =
      (emulator.sandbox_root().empty() ? fs::path("sandbox") : emulator.sandbox_root())
          .lexically_normal();
  const fs::path relative = mapped.lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") {
    spdlog::error("[emu2] NSFileManager: {} outside the sandbox refused: {}", what,
                  mapped.string());
    return std::nullopt;
  }
  return mapped;
}

bool FileExistsAtPath(Emulator& emulator, u32 /*self*/, u32 /*cmd*/, u32 path) {
  const std::optional<std::string_view> text = StringArgumentText(emulator.mem(), path);
  return GuestPathExists(RootsOf(emulator), text.value_or(std::string_view{}));
}

bool CreateDirectory(Emulator& emulator, u32 /*self*/, u32 /*cmd*/, u32 path,
                     bool /*intermediates*/, u32 /*attributes*/, u32 /*error*/) {
  const std::optional<fs::path> target = SandboxPathOf(emulator, path, "create");
  if (!target) return false;
  std::error_code error;
  fs::create_directories(*target, error);
  return !error;
}

bool RemoveItem(Emulator& emulator, u32 /*self*/, u32 /*cmd*/, u32 path, u32 /*error*/) {
  const std::optional<fs::path> target = SandboxPathOf(emulator, path, "remove");
  if (!target) return false;
  std::error_code error;
  fs::remove_all(*target, error);
  return !error;
}

u32 ContentsOfDirectory(Emulator& emulator, u32 /*self*/, u32 /*cmd*/, u32 path, u32 error_out) {
  std::lock_guard lock(CollectionsMutex(emulator));
  const u32 array = NewGuestArray(emulator, "NSArray");
  const fs::path directory = MappedPath(emulator, path);
  if (array != 0 && !directory.empty()) {
    ArrayElements* elements = FindArrayStore(emulator, array);
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (elements != nullptr) elements->push_back(NewGuestString(emulator, name));
    }
  }
  if (error_out != 0) StoreU32(emulator.mem(), error_out, 0);
  return array;
}

// A new file with the data's bytes (none for nil), replacing one that is there.
bool CreateFile(Emulator& emulator, u32 /*self*/, u32 /*cmd*/, u32 path, u32 contents,
                u32 /*attributes*/) {
  const std::optional<fs::path> target = SandboxPathOf(emulator, path, "create");
  if (!target) return false;
  const std::vector<uint8_t> bytes = DataBytes(emulator, contents);
  std::FILE* file = std::fopen(target->c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Fails when the destination exists, as the system's file manager does.
bool MoveItem(Emulator& emulator, u32 /*self*/, u32 /*cmd*/, u32 from, u32 to, u32 error_out) {
  if (error_out != 0) StoreU32(emulator.mem(), error_out, 0);
  const std::optional<fs::path> source = SandboxPathOf(emulator, from, "move");
  const std::optional<fs::path> target = SandboxPathOf(emulator, to, "move");
  if (!source || !target) return false;
  std::error_code error;
  if (fs::exists(*target, error) || !fs::exists(*source, error)) return false;
  fs::rename(*source, *target, error);
  return !error;
}

u32 FileHandleForWriting(Emulator& emulator, u32 self, u32 /*cmd*/, u32 path) {
  const std::optional<fs::path> target = SandboxPathOf(emulator, path, "open");
  if (!target) return 0;
  std::FILE* file = std::fopen(target->c_str(), "r+b");
  if (file == nullptr) return 0;
  const u32 handle = AllocInstanceOf(emulator, self);
  if (handle == 0) {
    std::fclose(file);
    return 0;
  }
  URLLoadingState& state = URLLoadingStateOf(emulator);
  std::lock_guard lock(state.mutex);
  state.file_handles[handle] = FileHandleRecord{file, false};
  return handle;
}

void WriteData(Emulator& emulator, u32 self, u32 /*cmd*/, u32 data) {
  const std::vector<uint8_t> bytes = DataBytes(emulator, data);
  URLLoadingState& state = URLLoadingStateOf(emulator);
  std::lock_guard lock(state.mutex);
  auto it = state.file_handles.find(self);
  if (it == state.file_handles.end() || it->second.file == nullptr || it->second.failed) return;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), it->second.file) != bytes.size())
    it->second.failed = true;
}

uint64_t OffsetInFile(Emulator& emulator, u32 self, u32 /*cmd*/) {
  URLLoadingState& state = URLLoadingStateOf(emulator);
  std::lock_guard lock(state.mutex);
  auto it = state.file_handles.find(self);
  if (it == state.file_handles.end() || it->second.file == nullptr) return 0;
  if (std::fflush(it->second.file) != 0) it->second.failed = true;
  const long offset = std::ftell(it->second.file);
  return offset < 0 ? 0 : static_cast<uint64_t>(offset);
}

// Closing flushes; a flush that fails marks the handle, which is then gone.
void CloseFile(Emulator& emulator, u32 self, u32 /*cmd*/) {
  URLLoadingState& state = URLLoadingStateOf(emulator);
  std::lock_guard lock(state.mutex);
  auto it = state.file_handles.find(self);
  if (it == state.file_handles.end()) return;
  if (it->second.file != nullptr) std::fclose(it->second.file);
  state.file_handles.erase(it);
}

constexpr char kFileManager[] = "NSFileManager";

constexpr HostMethodRow kNSFileManagerMethods[] = {
    {kFileManager, MethodSide::kClass, "defaultManager", HostMethod<&SharedObjectOf<kFileManager>>},
    {kFileManager, MethodSide::kInstance, "fileExistsAtPath:", HostMethod<&FileExistsAtPath>},
    {kFileManager, MethodSide::kInstance,
     "createDirectoryAtPath:withIntermediateDirectories:attributes:error:",
     HostMethod<&CreateDirectory>},
    {kFileManager, MethodSide::kInstance, "removeItemAtPath:error:", HostMethod<&RemoveItem>},
    {kFileManager, MethodSide::kInstance,
     "contentsOfDirectoryAtPath:error:", HostMethod<&ContentsOfDirectory>},
    {kFileManager, MethodSide::kInstance,
     "createFileAtPath:contents:attributes:", HostMethod<&CreateFile>},
    {kFileManager, MethodSide::kInstance, "moveItemAtPath:toPath:error:", HostMethod<&MoveItem>},
    {"NSFileHandle", MethodSide::kClass, "fileHandleForWritingAtPath:",
     HostMethod<&FileHandleForWriting>},
    {"NSFileHandle", MethodSide::kInstance, "writeData:", HostMethod<&WriteData>},
    {"NSFileHandle", MethodSide::kInstance, "offsetInFile", HostMethod<&OffsetInFile>},
    {"NSFileHandle", MethodSide::kInstance, "synchronizeFile", HostMethod<&OffsetInFile>},
    {"NSFileHandle", MethodSide::kInstance, "closeFile", HostMethod<&CloseFile>},
};

}  // namespace

void RegisterNSFileManagerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSFileManagerMethods);
}

}  // namespace emu2
