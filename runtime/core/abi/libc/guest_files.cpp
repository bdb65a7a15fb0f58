/*
 * Answers the guest's stdio and file-system imports with host files and directories. Guest paths
 * become host paths through HostPathForGuestPath on the Emulator's roots, and every call that
 * creates, changes or removes a path first passes WritableHostPath. Open FILE* and directory
 * iterators live in the Emulator's GuestFileTable, and the guest only ever sees the table's
 * numeric handles. Readdir fills one guest heap block that Opendir allocates and Closedir frees,
 * and the search-path imports build guest string objects under "/sandbox".
 */
#include "runtime/core/abi/libc/guest_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/libc/printf.h"
#include "runtime/core/abi/libc/sandbox_paths.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/network/bsd_numbering.h"

namespace emu2 {

namespace fs = std::filesystem;

// Closes every FILE* the guest never passed to fclose; directory entries hold no host handle that
// needs closing here.
GuestFileTable::~GuestFileTable() {
  for (auto& [handle, file] : files_) std::fclose(file);
}

// Handles count up from next_, so the first Add answers 0xF000B001 and the second 0xF000B002; a
// handle taken by Take is not handed out again.
uint32_t GuestFileTable::Add(std::FILE* file) {
  std::lock_guard lock(mutex_);
  const uint32_t handle = next_++;
  files_.emplace(handle, file);
  return handle;
}

std::FILE* GuestFileTable::Find(uint32_t handle) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(handle);
  return it == files_.end() ? nullptr : it->second;
}

// Removing the entry makes a second fclose of the same handle find nothing and answer -1, instead
// of closing the FILE* twice.
std::FILE* GuestFileTable::Take(uint32_t handle) {
  std::lock_guard lock(mutex_);
  const auto it = files_.find(handle);
  if (it == files_.end()) return nullptr;
  std::FILE* file = it->second;
  files_.erase(it);
  return file;
}

// Each fflush result is ignored, so this always answers 0.
int GuestFileTable::FlushAll() {
  std::lock_guard lock(mutex_);
  for (auto& [handle, file] : files_) std::fflush(file);
  return 0;
}

uint32_t GuestFileTable::AddDirectory(Directory dir) {
  std::lock_guard lock(mutex_);
  const uint32_t handle = next_dir_++;
  dirs_.emplace(handle, std::move(dir));
  return handle;
}

// The pointer stays usable after the lock is released because unordered_map elements keep their
// address until erased; Closedir on another thread would erase it.
GuestFileTable::Directory* GuestFileTable::FindDirectory(uint32_t handle) {
  std::lock_guard lock(mutex_);
  const auto it = dirs_.find(handle);
  return it == dirs_.end() ? nullptr : &it->second;
}

// The dirent block's address is handed back so the caller can free it on the guest heap after the
// entry is gone.
bool GuestFileTable::RemoveDirectory(uint32_t handle, uint32_t* entry) {
  std::lock_guard lock(mutex_);
  const auto it = dirs_.find(handle);
  if (it == dirs_.end()) return false;
  *entry = it->second.entry;
  dirs_.erase(it);
  return true;
}

GuestFileTable& GuestFilesOf(Emulator& emulator) { return StateOf(emulator).files; }

namespace libc {

namespace {

// A null guest pointer reads as empty text.
std::string_view Text(ImportCall& call, GuestPtr<const char> text) {
  if (!text) return {};
  return GuestCString(call.mem(), text.address());
}

fs::path HostPath(ImportCall& call, GuestPtr<const char> path) {
  return HostPathForGuestPath(RootsOf(call.emulator()), Text(call, path));
}

// The host path of a path the call would create, change or remove. A path outside the sandbox
// (the content folder is read-only to the guest) is refused with EACCES and a log line, and
// answers the empty path, on which every host file operation fails.
fs::path WritableHostPath(ImportCall& call, GuestPtr<const char> path, const char* what) {
  const std::string_view text = Text(call, path);
  // Empty text skips the writable check and goes straight to path translation.
  if (!text.empty() && !GuestPathIsWritable(text)) {
    spdlog::error("[emu2] {}: \"{}\" is in the read-only content folder; refused", what, text);
    armv7re::GuestErrno() = bsd::kEACCES;
    return {};
  }
  return HostPathForGuestPath(RootsOf(call.emulator()), text);
}

// Whether the `bytes` at `address` lie in guest memory above the null page; logs a refusal.
bool GuestBufferFits(const char* what, uint32_t address, uint64_t bytes) {
  // Address 0 is refused even when the range itself would fit.
  if (address != 0 && GuestRangeFits(address, bytes)) return true;
  spdlog::error("[emu2] {}: buffer 0x{:08x} of {} bytes is not in guest memory; refused", what,
                address, bytes);
  return false;
}

}  // namespace

uint32_t Fopen(ImportCall& call, GuestPtr<const char> path, GuestPtr<const char> mode) {
  const std::string mode_text(Text(call, mode));
  // "w", "a" or "+" anywhere in the mode counts as writing, so "r+" is checked like "w" while "rb"
  // is not.
  const bool writes = mode_text.find_first_of("wa+") != std::string::npos;
  const fs::path host = writes ? WritableHostPath(call, path, "fopen") : HostPath(call, path);
  if (host.empty()) return 0;
  // Creates missing parent folders so that fopen of "a/b/file" can succeed; an error here is
  // ignored and shows up as fopen failing.
  if (writes && host.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(host.parent_path(), ec);
  }
  std::FILE* file = std::fopen(host.c_str(), mode_text.c_str());
  if (file == nullptr) return 0;
  return GuestFilesOf(call.emulator()).Add(file);
}

int32_t Fclose(ImportCall& call, uint32_t handle) {
  std::FILE* file = GuestFilesOf(call.emulator()).Take(handle);
  return file ? std::fclose(file) : -1;
}

uint32_t Fread(ImportCall& call, GuestPtr<void> buffer, uint32_t size, uint32_t count,
               uint32_t handle) {
  if (!buffer || size == 0 || count == 0) return 0;
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  if (file == nullptr) return 0;
  // Computed in 64 bits, so size 0x10000 times count 0x10000 gives 2^32 bytes and is refused by
  // the range check rather than wrapping to 0.
  const uint64_t bytes = uint64_t{size} * count;
  if (!GuestBufferFits("fread", buffer.address(), bytes)) return 0;
  const size_t read = std::fread(call.mem() + buffer.address(), 1, bytes, file);
  // Only whole items count: 10 bytes read with size 4 answers 2.
  return static_cast<uint32_t>(read / size);
}

uint32_t Fwrite(ImportCall& call, GuestPtr<const void> buffer, uint32_t size, uint32_t count,
                uint32_t handle) {
  if (!buffer || size == 0 || count == 0) return 0;
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  if (file == nullptr) return 0;
  const uint64_t bytes = uint64_t{size} * count;
  if (!GuestBufferFits("fwrite", buffer.address(), bytes)) return 0;
  const size_t written = std::fwrite(call.mem() + buffer.address(), 1, bytes, file);
  return static_cast<uint32_t>(written / size);
}

int32_t Fseek(ImportCall& call, uint32_t handle, int32_t offset, int32_t whence) {
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  return file ? std::fseek(file, offset, whence) : -1;
}

int32_t Ftell(ImportCall& call, uint32_t handle) {
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  return file ? static_cast<int32_t>(std::ftell(file)) : -1;
}

int32_t Fflush(ImportCall& call, uint32_t handle) {
  GuestFileTable& files = GuestFilesOf(call.emulator());
  // Handle 0 is fflush(NULL), which flushes every open file.
  if (handle == 0) return files.FlushAll();
  std::FILE* file = files.Find(handle);
  return file ? std::fflush(file) : -1;
}

GuestPtr<char> Fgets(ImportCall& call, GuestPtr<char> buffer, int32_t size, uint32_t handle) {
  if (!buffer || size < 2) return GuestPtr<char>();
  if (!GuestBufferFits("fgets", buffer.address(), static_cast<uint32_t>(size))) return {};
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  if (file == nullptr) return GuestPtr<char>();
  uint8_t* out = call.mem() + buffer.address();
  int32_t stored = 0;
  // Stops after size-1 bytes or after a line feed; with size 5 and the line "abcdefg\n" it stores
  // "abcd" and its NUL, and the rest stays for the next call.
  while (stored < size - 1) {
    const int byte = std::getc(file);
    if (byte == EOF) break;
    out[stored++] = static_cast<uint8_t>(byte);
    if (byte == '\n') break;
  }
  // Nothing read before end of file or an error answers null, and the buffer is left unterminated.
  if (stored == 0) return GuestPtr<char>();
  out[stored] = 0;
  return buffer;
}

int32_t Feof(ImportCall& call, uint32_t handle) {
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  // An unknown handle reports end of file.
  return file ? std::feof(file) : 1;
}

int32_t Fputs(ImportCall& call, GuestPtr<const char> text, uint32_t handle) {
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  if (file == nullptr) return -1;
  const std::string_view bytes = Text(call, text);
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

int32_t Fprintf(ImportCall& call, uint32_t handle, GuestPtr<const char> format, VarArgs) {
  // Arguments start at r2 because r0 holds the handle and r1 the format.
  const std::string text =
      FormatPrintfAt(call.emulator(), format.address(), ArgsFromR2ThenStack(*call.cpu));
  // Streams the table does not know (the guest's own standard streams) go to standard error.
  std::FILE* file = GuestFilesOf(call.emulator()).Find(handle);
  std::FILE* stream = file ? file : stderr;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return -1;
  // The count is capped at INT32_MAX so it fits the int32_t result.
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}

int32_t Remove(ImportCall& call, GuestPtr<const char> path) {
  const fs::path host = WritableHostPath(call, path, "remove");
  if (host.empty()) return -1;
  std::error_code ec;
  fs::remove(host, ec);
  return ec ? -1 : 0;
}

int32_t Unlink(ImportCall& call, GuestPtr<const char> path) {
  const fs::path host = WritableHostPath(call, path, "unlink");
  std::error_code ec;
  // symlink_status looks at the link itself, so a symbolic link to a directory is removed as a
  // link while a real directory answers -1.
  if (host.empty() || fs::is_directory(fs::symlink_status(host, ec))) return -1;
  // remove answers false when nothing existed, so a missing file gives -1.
  return fs::remove(host, ec) && !ec ? 0 : -1;
}

int32_t Rename(ImportCall& call, GuestPtr<const char> from, GuestPtr<const char> to) {
  const fs::path host_from = WritableHostPath(call, from, "rename");
  // The target is resolved only when the source passed, so a refused source logs one line, not
  // two.
  const fs::path host_to = host_from.empty() ? fs::path() : WritableHostPath(call, to, "rename");
  if (host_from.empty() || host_to.empty()) return -1;
  std::error_code ec;
  fs::rename(host_from, host_to, ec);
  return ec ? -1 : 0;
}

int32_t Mkdir(ImportCall& call, GuestPtr<const char> path, uint32_t) {
  const fs::path host = WritableHostPath(call, path, "mkdir");
  if (host.empty()) return -1;
  std::error_code ec;
  // create_directory answers false for an existing directory and fails when the parent is missing;
  // both give -1.
  return fs::create_directory(host, ec) && !ec ? 0 : -1;
}

int32_t Stat(ImportCall& call, GuestPtr<const char> path, GuestPtr<void> record) {
  const fs::path host = HostPath(call, path);
  if (host.empty()) return -1;
  std::error_code ec;
  const fs::file_status status = fs::status(host, ec);
  // A status error and a missing path both answer -1 before the guest record is touched.
  if (!fs::status_known(status) || status.type() == fs::file_type::not_found) return -1;
  if (!GuestBufferFits("stat", record.address(), kGuestStatSize)) return -1;
  uint8_t* out = call.mem() + record.address();
  std::memset(out, 0, kGuestStatSize);
  const bool directory = status.type() == fs::file_type::directory;
  // The mode: a regular file 0644, or a directory 0755 (so S_ISDIR answers truly).
  StoreU32(call.mem(), record.address() + 4, directory ? 0x41EDu : 0x81A4u);
  const uintmax_t size = directory ? 0 : fs::file_size(host, ec);
  // The size goes at offset 60; a file_size error stores 0 rather than failing the call.
  StoreGuest<uint64_t>(call.mem(), record.address() + 60, ec ? 0 : static_cast<uint64_t>(size));
  return 0;
}

uint32_t Opendir(ImportCall& call, GuestPtr<const char> path) {
  const fs::path host = HostPath(call, path);
  if (host.empty()) return 0;
  std::error_code ec;
  GuestFileTable::Directory dir{fs::directory_iterator(host, ec)};
  if (ec) return 0;
  // The entry block is allocated once per open directory, and every Readdir rewrites it, so a
  // record is only valid until the next call on the same handle.
  dir.entry = call.emulator().heap().Allocate(kGuestDirentSize);
  if (dir.entry == 0) return 0;
  return GuestFilesOf(call.emulator()).AddDirectory(std::move(dir));
}

// The entry record (64-bit inode layout): d_ino +0, d_seekoff +8, d_reclen +16, d_namlen +18,
// d_type +20, d_name +21 (NUL-terminated, at most 1023 bytes).
uint32_t Readdir(ImportCall& call, uint32_t handle) {
  GuestFileTable::Directory* dir = GuestFilesOf(call.emulator()).FindDirectory(handle);
  if (dir == nullptr) return 0;
  std::string name;
  uint8_t type = 0;
  // directory_iterator never yields "." and "..", so the first two calls produce them, with type 4
  // (a directory).
  if (!dir->dot_done) {
    dir->dot_done = true;
    name = ".";
    type = 4;
  } else if (!dir->dotdot_done) {
    dir->dotdot_done = true;
    name = "..";
    type = 4;
  } else {
    std::error_code ec;
    // The end iterator answers 0, the guest's end of the listing.
    if (dir->it == fs::directory_iterator()) return 0;
    name = dir->it->path().filename().string();
    type = dir->it->is_directory(ec) ? 4 : 8;
    dir->it.increment(ec);
    // A failed step moves the iterator to its end, so the following call answers 0 instead of
    // repeating an entry.
    if (ec) dir->it = fs::directory_iterator();
  }
  // At most 1023 name bytes plus the NUL end at offset 1045, inside the 1048-byte record.
  name.resize(std::min<size_t>(name.size(), 1023));
  uint8_t* out = call.mem() + dir->entry;
  std::memset(out, 0, kGuestDirentSize);
  StoreGuest<uint16_t>(call.mem(), dir->entry + 16, static_cast<uint16_t>(kGuestDirentSize));
  StoreGuest<uint16_t>(call.mem(), dir->entry + 18, static_cast<uint16_t>(name.size()));
  out[20] = type;
  std::memcpy(out + 21, name.data(), name.size());
  return dir->entry;
}

int32_t Closedir(ImportCall& call, uint32_t handle) {
  uint32_t entry = 0;
  if (!GuestFilesOf(call.emulator()).RemoveDirectory(handle, &entry)) return -1;
  call.emulator().heap().Free(entry);
  return 0;
}

uint32_t NSSearchPathForDirectoriesInDomains(ImportCall& call, uint32_t directory, uint32_t,
                                             uint32_t) {
  // Directory 5 maps to "Library", 13 to "Caches", 14 to "Application Support" and any other value
  // to "Documents"; the domain mask and expand flag are ignored.
  const char* name = "Documents";
  if (directory == 5) name = "Library";
  if (directory == 13) name = "Caches";
  if (directory == 14) name = "Application Support";
  Emulator& emulator = call.emulator();
  // The collections mutex is held while the array is created and its store filled.
  std::lock_guard lock(CollectionsMutex(emulator));
  const uint32_t array = NewGuestArray(emulator, "NSArray");
  if (array == 0) return 0;
  const uint32_t path = NewGuestString(emulator, std::string("/sandbox/") + name);
  // When the string cannot be made, the array is still returned, but empty.
  if (path != 0) ResetArrayStore(emulator, array).push_back(path);
  return array;
}

uint32_t NSTemporaryDirectory(ImportCall& call) {
  return NewGuestString(call.emulator(), std::string_view("/sandbox/tmp"));
}

}  // namespace libc

}  // namespace emu2
