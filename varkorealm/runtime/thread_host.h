// The process's guest-thread host: the guest stacks and the start of guest threads. One lives
// inside the GuestImage; it dispatches thread entries through the image's FunctionTable.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace armv7re {
class FunctionTable;
}

namespace varkorealm::runtime {

// Stack allocation, thread start and the emulator thread's entry are added with the threads
// work; for now this only carries the state they share.
struct ThreadHost {
  armv7re::FunctionTable* function_table = nullptr;
  std::mutex mutex;
  std::vector<uint32_t> free_stack_tops;  // used as a stack: last freed, first reused
  uint32_t stacks_created = 0;
};

}  // namespace varkorealm::runtime
