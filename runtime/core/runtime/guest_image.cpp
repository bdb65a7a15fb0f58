#include "runtime/core/runtime/guest_image.h"

#include <cstring>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/log.h"

namespace armv7re {

GuestImage::GuestImage() = default;

GuestImage& GuestImage::Global() {
  // Never destroyed: detached guest threads may still dispatch through its table while the
  // process exits. Registration records run before main and may log, so the logger comes first.
  static GuestImage* const image = [] {
    emu2::InstallLogger();
    return new GuestImage;
  }();
  return *image;
}

void GuestImage::RegisterSection(uint32_t address, const uint8_t* bytes, uint64_t length,
                                 const char* segment, const char* section) {
  // A record can never reach past the end of guest memory: the copy would land outside the
  // reservation.
  const uint64_t room = emu2::GuestRoomFrom(address);
  if (length > room) {
    spdlog::error(
        "armv7re: section {},{} at 0x{:08x} runs past guest memory; truncated to 0x{:x} bytes",
        segment ? segment : "", section ? section : "", address, room);
    length = room;
  }
  if (length != 0 && bytes == nullptr) {
    spdlog::error("armv7re: section {},{} at 0x{:08x} has no bytes; nothing is copied",
                  segment ? segment : "", section ? section : "", address);
    length = 0;
  }
  std::lock_guard lock(mutex_);
  // Only a section starting at 0 can be 4 GiB long; its listed length saturates.
  const uint32_t listed = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
  sections_.push_back(
      GuestSection{segment ? segment : "", section ? section : "", address, listed});
  PendingCopy copy{address, bytes, length};
  if (loaded_)
    CopyLocked(copy);
  else
    pending_.push_back(copy);
}

void GuestImage::CopyLocked(const PendingCopy& copy) {
  if (copy.length != 0) std::memcpy(memory_base_ + copy.address, copy.bytes, copy.length);
}

bool GuestImage::Bind(uint8_t* memory_base) {
  std::lock_guard lock(mutex_);
  if (bound_) return false;
  memory_base_ = memory_base;
  bound_ = true;
  return true;
}

bool GuestImage::Load() {
  std::lock_guard lock(mutex_);
  if (!bound_) {
    spdlog::error("armv7re: guest image load before bind; nothing copied");
    return false;
  }
  if (loaded_) return true;
  for (const PendingCopy& copy : pending_) CopyLocked(copy);
  pending_.clear();
  pending_.shrink_to_fit();
  loaded_ = true;
  return true;
}

std::vector<GuestSection> GuestImage::sections() const {
  std::lock_guard lock(mutex_);
  return sections_;
}

size_t GuestImage::section_count() const {
  std::lock_guard lock(mutex_);
  return sections_.size();
}

uint8_t* GuestImage::memory_base() const {
  std::lock_guard lock(mutex_);
  return memory_base_;
}

bool GuestImage::bound() const {
  std::lock_guard lock(mutex_);
  return bound_;
}

bool GuestImage::loaded() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

void RegisterGuestSection(uint32_t address, const uint8_t* bytes, uint64_t length,
                          const char* segment, const char* section) {
  GuestImage::Global().RegisterSection(address, bytes, length, segment, section);
}

void RegisterGuestFunction(uint32_t entry, HostFunction fn) {
  GuestImage::Global().RegisterFunction(entry, fn);
}

}  // namespace armv7re
