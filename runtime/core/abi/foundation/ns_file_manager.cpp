// NSFileManager: real work on the host file system under the sandbox path mapping
// (libc/sandbox_paths.h). Reading (existence, directory listings) may look anywhere the mapping
// reaches; creating and removing happen only inside the sandbox: a path that maps to the
// shipped content, or that the mapping refuses (it climbs out of its root), is refused with 0.
// Host errors are reported only through the results; the error out-arguments are never filled
// with error objects.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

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
};

}  // namespace

void RegisterNSFileManagerHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSFileManagerMethods);
}

}  // namespace emu2
