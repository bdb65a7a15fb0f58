// Small pieces of guest code shared by the guest layer's classes: locals on the guest stack and
// a guarded call of an emulated import.
#pragma once

#include <cstdint>

#include "runtime/guestkit/send.h"

namespace guest::device {

// Local variables on the guest stack for the life of the object, as compiled code keeps the
// variables whose address it passes.
class StackLocals {
 public:
  StackLocals(guestkit::CpuState* cpu, uint32_t bytes) : cpu_(cpu), saved_(cpu->r[13]) {
    base_ = (saved_ - bytes) & ~7u;
    cpu->r[13] = base_;
  }
  ~StackLocals() { cpu_->r[13] = saved_; }
  StackLocals(const StackLocals&) = delete;
  StackLocals& operator=(const StackLocals&) = delete;
  uint32_t at(uint32_t offset) const { return base_ + offset; }

 private:
  guestkit::CpuState* cpu_;
  uint32_t saved_;
  uint32_t base_;
};

// Calls the import `fn` (an unbound import answers the zero value).
template <typename R = uint32_t, typename... Args>
R CallImport(guestkit::CpuState* cpu, guestkit::HostFunction fn, const Args&... args) {
  if (fn == nullptr) return R{};
  return guestkit::CallImport<R>(cpu, fn, args...);
}

}  // namespace guest::device
