// The guest's files: stdio and file-system imports answered on host files below the two roots
// of sandbox_paths.h, and the directory names the guest stores its files under.
//
// A guest FILE* is an opaque handle (from 0xF000B001 upward, never reused) that only these
// functions accept; a guest DIR* likewise (from 0xF100D001). Unknown, closed and null handles
// are answered with each function's failure value and never reach the host. The content
// folder is read-only to the guest: fopen for writing, remove, unlink, rename and mkdir of a
// path outside the sandbox fail with the guest errno EACCES. Other failures are reported
// through results only; the guest errno is left alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

class Emulator;

constexpr uint32_t kFirstGuestFileHandle = 0xF000B001;
constexpr uint32_t kFirstGuestDirHandle = 0xF100D001;
// Bytes of the guest's struct stat that stat fills, and of its struct dirent.
constexpr uint32_t kGuestStatSize = 144;
constexpr uint32_t kGuestDirentSize = 1048;

// Open host files and directories by guest handle. The mutex guards the maps and counters and
// is held only for lookups, insertions and removals (and for fflush of every file).
class GuestFileTable {
 public:
  GuestFileTable() = default;
  ~GuestFileTable();  // closes what the guest left open
  GuestFileTable(const GuestFileTable&) = delete;
  GuestFileTable& operator=(const GuestFileTable&) = delete;

  uint32_t Add(std::FILE* file);
  std::FILE* Find(uint32_t handle);
  std::FILE* Take(uint32_t handle);  // removes the entry
  int FlushAll();

  struct Directory {
    std::filesystem::directory_iterator it;
    uint32_t entry = 0;  // guest block for the dirent record
    bool dot_done = false;
    bool dotdot_done = false;
  };
  uint32_t AddDirectory(Directory dir);
  Directory* FindDirectory(uint32_t handle);
  bool RemoveDirectory(uint32_t handle, uint32_t* entry);

 private:
  std::mutex mutex_;
  std::unordered_map<uint32_t, std::FILE*> files_;
  uint32_t next_ = kFirstGuestFileHandle;
  std::unordered_map<uint32_t, Directory> dirs_;
  uint32_t next_dir_ = kFirstGuestDirHandle;
};

// The Emulator's file table.
GuestFileTable& GuestFilesOf(Emulator& emulator);

namespace libc {
uint32_t Fopen(ImportCall& call, GuestPtr<const char> path, GuestPtr<const char> mode);
int32_t Fclose(ImportCall& call, uint32_t handle);
uint32_t Fread(ImportCall& call, GuestPtr<void> buffer, uint32_t size, uint32_t count,
               uint32_t handle);
uint32_t Fwrite(ImportCall& call, GuestPtr<const void> buffer, uint32_t size, uint32_t count,
                uint32_t handle);
int32_t Fseek(ImportCall& call, uint32_t handle, int32_t offset, int32_t whence);
int32_t Ftell(ImportCall& call, uint32_t handle);
int32_t Fflush(ImportCall& call, uint32_t handle);
GuestPtr<char> Fgets(ImportCall& call, GuestPtr<char> buffer, int32_t size, uint32_t handle);
int32_t Feof(ImportCall& call, uint32_t handle);
int32_t Fputs(ImportCall& call, GuestPtr<const char> text, uint32_t handle);
int32_t Fprintf(ImportCall& call, uint32_t handle, GuestPtr<const char> format, VarArgs values);
int32_t Remove(ImportCall& call, GuestPtr<const char> path);
int32_t Unlink(ImportCall& call, GuestPtr<const char> path);
int32_t Rename(ImportCall& call, GuestPtr<const char> from, GuestPtr<const char> to);
int32_t Mkdir(ImportCall& call, GuestPtr<const char> path, uint32_t mode);
int32_t Stat(ImportCall& call, GuestPtr<const char> path, GuestPtr<void> record);
uint32_t Opendir(ImportCall& call, GuestPtr<const char> path);
uint32_t Readdir(ImportCall& call, uint32_t dir);
int32_t Closedir(ImportCall& call, uint32_t dir);
uint32_t NSSearchPathForDirectoriesInDomains(ImportCall& call, uint32_t directory,
                                             uint32_t domain_mask, uint32_t expand);
uint32_t NSTemporaryDirectory(ImportCall& call);
}  // namespace libc

}  // namespace emu2
