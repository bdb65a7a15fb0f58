// The registered guest image: its sections (bytes with guest addresses) and its functions
// (host functions by guest entry address). Generated static initialisers hand both over before
// the program entry through RegisterGuestSection and RegisterGuestFunction; the boot then binds
// the image to guest memory and loads it, which copies every pending section.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/function_table.h"

namespace armv7re {

// One registration record of a section, as listed for the boot (which looks for the static
// initialiser and Objective-C sections by name).
struct GuestSection {
  std::string segment;
  std::string section;
  uint32_t address = 0;
  uint32_t length = 0;
};

class GuestImage {
 public:
  GuestImage();
  GuestImage(const GuestImage&) = delete;
  GuestImage& operator=(const GuestImage&) = delete;

  // The process's image, built on first use. Registration comes from static initialisers of
  // other translation units, so this must never be a namespace-scope object.
  static GuestImage& Global();

  // Lists the section; copies its bytes at once when the image is loaded, otherwise keeps them
  // for Load. Null names count as empty. `bytes` must stay valid until the copy is made.
  void RegisterSection(uint32_t address, const uint8_t* bytes, uint64_t length, const char* segment,
                       const char* section);
  // Inserts or replaces the function of entry & ~1 (the last registration wins). No lock: all
  // registrations happen before the first dispatch.
  void RegisterFunction(uint32_t entry, HostFunction fn) { functions_.Set(entry, fn); }

  // Sets the memory base the first time; returns whether this call bound the image.
  bool Bind(uint8_t* memory_base);
  // Copies every pending section in registration order (later ones overwrite earlier ones
  // where they overlap) the first time. Does nothing and returns false while unbound.
  bool Load();

  std::vector<GuestSection> sections() const;
  size_t section_count() const;
  uint8_t* memory_base() const;
  bool bound() const;
  bool loaded() const;

  FunctionTable& functions() { return functions_; }

 private:
  struct PendingCopy {
    uint32_t address;
    const uint8_t* bytes;
    uint64_t length;
  };

  void CopyLocked(const PendingCopy& copy);

  mutable std::mutex mutex_;  // guards everything below except the function table
  uint8_t* memory_base_ = nullptr;
  bool bound_ = false;
  bool loaded_ = false;
  std::vector<PendingCopy> pending_;
  std::vector<GuestSection> sections_;
  FunctionTable functions_;
};

// The registration operations of the generated initialisers; both act on GuestImage::Global().
void RegisterGuestSection(uint32_t address, const uint8_t* bytes, uint64_t length,
                          const char* segment, const char* section);
void RegisterGuestFunction(uint32_t entry, HostFunction fn);

}  // namespace armv7re
