// The game server's sessions on arbitrary client frames, through the session driver
// (fuzz/session_driver.h: its input format, the stored players, and the faults it reports):
// each input logs in a new account or the stored veteran, which leads an alliance seeded for
// the input, with the member optionally online beside it, and sends frames in rounds with a
// clock the input moves on: turns re-run against the stored home, attacks on computer villages
// and stored homes, visits, the lists, social accounts, purchases, chat and every alliance
// message. A dropped session is a normal outcome. A crash, a sanitizer report, a leak, an
// escaping exception or a fault the driver checks is a finding.
//
// Set-up is once per process and nothing is logged per input: the engine's Debugger is quiet
// and the server's messages on standard error go nowhere (VARKO_FUZZ_LOG=1 keeps them, to read
// what a reproducer does). The fuzzer's and the sanitizers' reports are written to the
// standard error descriptor directly and still appear.
#include <sanitizer/asan_interface.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ostrel/debugger.h"
#include "fuzz/session_driver.h"
#include "tests/support/project_paths.h"

using varko::server::GameContent;
using varko::server::fuzz::SessionDriver;

namespace {

SessionDriver& driver() {
  static std::unique_ptr<GameContent> content =
      GameContent::load(test_support::projectSourceDir() + "/content");
  static SessionDriver made(*content);
  return made;
}

// The fuzzer's options: "-entropic=0" goes first, so that one given on the command line still
// wins. Each input of this target reaches thousands of features (a turn or an attack loads a
// village), and the entropic schedule keeps a sorted list of each input's features, inserting
// one at a time: with a few hundred inputs in the corpus that bookkeeping took over half the
// time. Without it the same minute ran 2.3 times the inputs and reached as much coverage or more.
void putFuzzerOptionsFirst(int* argc, char*** argv) {
  static char entropic[] = "-entropic=0";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), entropic);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
}

// SQLite's own memory, from blocks this file keeps for it. An input's database work (the
// writes, the reads, the driver putting the tables back) made some 150 of its 500 allocations,
// each costing the sanitizer a stack walk, its stack store and the quarantine; SQLite itself is
// not instrumented, so its blocks gained nothing from that. Freed blocks go to a list per size
// (powers of two, 32 bytes to 64 KiB; larger ones are the sanitizer's as before) and are not
// given back to the system. A free block and every block's header stay poisoned, so that the
// harness's own code reading a value SQLite freed (until the block is taken again), or running
// off the end of one, is still reported, and a block freed twice ends the run. Every slab is
// kept in a list that is never poisoned: the leak checker does not follow pointers stored in
// poisoned memory, and a slab reachable only through the free lists' links looked leaked.
// Single-threaded in this program; the lock keeps it sound if that ever changes.
namespace sqlite_pool {

constexpr int kClasses = 12;          // 32 << 0 .. 32 << 11 (64 KiB)
constexpr size_t kHeader = 16;        // the block's class (or its size for a large one)
constexpr size_t kSlabBytes = 1 << 20;
constexpr uint64_t kLarge = 1ull << 63;

struct FreeBlock {
  FreeBlock* next;
};
FreeBlock* g_free[kClasses] = {};
char* g_slab = nullptr;
size_t g_slabLeft = 0;
std::vector<char*>* g_slabs = new std::vector<char*>;  // every slab, never freed
std::mutex g_mutex;

__attribute__((no_sanitize("address", "undefined", "coverage"))) int classOf(size_t bytes) {
  int index = 0;
  while (index < kClasses && (size_t{32} << index) < bytes) ++index;
  return index;
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) uint64_t& headerOf(void* user) {
  return *reinterpret_cast<uint64_t*>(static_cast<char*>(user) - kHeader);
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) void* take(int size) {
  if (size <= 0) return nullptr;
  const int index = classOf(static_cast<size_t>(size));
  if (index >= kClasses) {
    char* block = static_cast<char*>(std::malloc(kHeader + static_cast<size_t>(size)));
    if (block == nullptr) return nullptr;
    *reinterpret_cast<uint64_t*>(block) = kLarge | static_cast<uint64_t>(size);
    return block + kHeader;
  }
  const size_t bytes = size_t{32} << index;
  std::lock_guard<std::mutex> lock(g_mutex);
  char* user = nullptr;
  if (FreeBlock* block = g_free[index]) {
    g_free[index] = block->next;
    user = reinterpret_cast<char*>(block);
  } else {
    if (g_slabLeft < kHeader + bytes) {
      g_slab = static_cast<char*>(std::malloc(kSlabBytes));
      if (g_slab == nullptr) return nullptr;
      g_slabs->push_back(g_slab);
      g_slabLeft = kSlabBytes;
      ASAN_POISON_MEMORY_REGION(g_slab, kSlabBytes);
    }
    user = g_slab + kHeader;
    g_slab += kHeader + bytes;
    g_slabLeft -= kHeader + bytes;
    headerOf(user) = static_cast<uint64_t>(index);
  }
  ASAN_UNPOISON_MEMORY_REGION(user, bytes);
  return user;
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) void give(void* user) {
  if (user == nullptr) return;
  const uint64_t header = headerOf(user);
  if (header & kLarge) {
    std::free(static_cast<char*>(user) - kHeader);
    return;
  }
  const int index = static_cast<int>(header);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (__asan_address_is_poisoned(user)) {
    std::fprintf(stderr, "SQLite freed a block of its memory that was already free: %p\n", user);
    std::abort();
  }
  auto* block = static_cast<FreeBlock*>(user);
  block->next = g_free[index];
  g_free[index] = block;
  ASAN_POISON_MEMORY_REGION(user, size_t{32} << index);
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) int sizeOf(void* user) {
  if (user == nullptr) return 0;
  const uint64_t header = headerOf(user);
  if (header & kLarge) return static_cast<int>(header & ~kLarge);
  return 32 << static_cast<int>(header);
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) void* resize(void* user,
                                                                              int size) {
  if (user == nullptr) return take(size);
  const int had = sizeOf(user);
  if (size <= had && classOf(static_cast<size_t>(size)) < kClasses &&
      !(headerOf(user) & kLarge)) {
    return user;
  }
  void* moved = take(size);
  if (moved == nullptr) return nullptr;
  __builtin_memcpy(moved, user, static_cast<size_t>(had < size ? had : size));
  give(user);
  return moved;
}

__attribute__((no_sanitize("address", "undefined", "coverage"))) int roundUp(int size) {
  const int index = classOf(static_cast<size_t>(size));
  return index < kClasses ? 32 << index : (size + 7) & ~7;
}

int init(void*) { return SQLITE_OK; }
void shutdown(void*) {}

// Before SQLite's first use (it then keeps the system allocator, and so does this program).
void install() {
  static const sqlite3_mem_methods methods = {
      [](int size) { return take(size); }, [](void* user) { give(user); },
      [](void* user, int size) { return resize(user, size); },
      [](void* user) { return sizeOf(user); }, [](int size) { return roundUp(size); },
      &init, &shutdown, nullptr};
  sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

}  // namespace sqlite_pool

}  // namespace

// AddressSanitizer keeps freed memory poisoned in a quarantine before giving it out again. At
// its default 256 MB each input's few megabytes of games, maps and rows come from memory not
// touched for hundreds of inputs: every input faulted in about a megabyte of fresh pages, most
// of its time. 16 MB still holds what several inputs free (a use after free inside an input,
// or in the next ones, is still caught) and keeps the allocator's memory warm.
// Every allocation and every free records its call stack: at the default depth of 30 frames
// (an input's allocations sit some 20 to 30 frames deep) the unwinding and the stack store took
// a tenth of the time. A report's allocation and free stacks show their 10 innermost frames;
// the crash's own stack is whole. ASAN_OPTIONS set by hand still win: a reproducer run with
// ASAN_OPTIONS=malloc_context_size=30 shows the whole stacks.
// The allocator keeps the memory freed blocks lie in rather than giving it back to the system
// every few seconds: each give-back cost a call and a flush of the address translations, and
// the next inputs faulted the same pages in again (a few percent of the time).
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=16:malloc_context_size=10:allocator_release_to_os_interval_ms=-1";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  putFuzzerOptionsFirst(argc, argv);
  const char* log = std::getenv("VARKO_FUZZ_LOG");
  if (log == nullptr || log[0] != '1') {
    ostrel::Debugger::setQuiet(true);
    // The server writes through the stream stderr; the fuzzer took its own copy of it at start.
    if (FILE* nowhere = std::fopen("/dev/null", "w")) stderr = nowhere;
  }
  sqlite_pool::install();
  driver();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  driver().run(data, size);
  return 0;
}
