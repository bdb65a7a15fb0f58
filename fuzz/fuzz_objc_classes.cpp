// Registers arbitrary Objective-C metadata as a guest image's classes: the bytes are placed in
// guest memory, and the class and category lists are sections over them, as the boot hands them
// to the runtime. Registration follows every pointer it is given (superclass and isa chains,
// class_ro records, method and ivar lists, names, categories), so any value may send it
// anywhere in guest memory; it must end, read nothing outside guest memory, and leave records
// that the lookups can walk.
//
// Input layout:
//   byte 0       flags: bit 0, pointers are followed only inside the placed bytes (else, as at
//                boot, everywhere below the top 4 KiB of guest memory, within 8 MiB of the
//                placed bytes); bit 1, the bytes are placed so that they end at the top of
//                guest memory (else at 0x00400000)
//   bytes 1..12  four lists, each {u16 offset into the placed bytes, u8 word count}, little-
//                endian: "__objc_classlist", "__objc_nlclslist", "__objc_catlist",
//                "__objc_nlcatlist"
//   the rest     the bytes placed in guest memory (at most 64 KiB)
//
// The seeds are images laid out by the guest kit (VARKO_WRITE_SEEDS=<dir> writes them).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/memory_map.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"
#include "runtime/guestkit/image_builder.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FUZZ_WITH_ASAN 1
#endif
#endif

namespace {

constexpr uint32_t kLowBase = 0x00400000;
constexpr size_t kHeaderSize = 13;
constexpr size_t kMaxBytes = 64 * 1024;
constexpr const char* kLists[4] = {"__objc_classlist", "__objc_nlclslist", "__objc_catlist",
                                   "__objc_nlcatlist"};

emu2::Emulator* g_emulator = nullptr;

// Registration follows pointers within the load context, and reads an ivar's offset variable
// wherever its address points; reading a page commits it here as writing does. The context is
// a window of guest memory around the placed bytes (the code paths are the same for any
// window), and once the process has grown by kReleaseAfter the guest memory outside the heap
// is given back, with the sanitizer's shadow of it, so that the fuzzer's memory stays bounded.
// Fresh pages read as zeros: every input starts from the same guest memory.
constexpr uint32_t kWindowMargin = 8 << 20;
constexpr uint32_t kBootRegionEnd = 0xFFFFF000;  // the boot follows no pointer above this
constexpr uint64_t kReleaseAfter = uint64_t{256} << 20;
uint64_t g_resident_after_release = 0;

uint64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void Release(uint8_t* begin, uint64_t length) {
  madvise(begin, length, MADV_DONTNEED);
#if defined(FUZZ_WITH_ASAN)
  // AddressSanitizer's x86-64 shadow: one byte per eight, all zero for guest memory (nothing
  // in it is poisoned), so zero pages can stand in for it.
  const uintptr_t shadow_begin = (reinterpret_cast<uintptr_t>(begin) >> 3) + 0x7fff8000;
  const uintptr_t shadow_end = ((reinterpret_cast<uintptr_t>(begin) + length) >> 3) + 0x7fff8000;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = (shadow_begin + page - 1) & ~(page - 1);
  const uintptr_t last = shadow_end & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
#endif
}

void ReleaseGuestMemoryIfGrown() {
  if (ResidentBytes() < g_resident_after_release + kReleaseAfter) return;
  uint8_t* mem = g_emulator->mem();
  Release(mem, emu2::kGuestHeapStart);
  Release(mem + emu2::kGuestHeapEnd, emu2::kGuestMemorySize - emu2::kGuestHeapEnd);
  g_resident_after_release = ResidentBytes();
}

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_objc_classes: %s\n", what);
    std::abort();
  }
}

uint64_t Mark(uint64_t r0r1, uint64_t, armv7re::CpuState*) { return r0r1; }
uint64_t Other(uint64_t, uint64_t r2r3, armv7re::CpuState*) { return r2r3; }

// An image of the guest kit turned into a fuzz input: its bytes from its base on, and its lists.
std::vector<uint8_t> SeedOf(const guestkit::BuiltImage& image, uint8_t flags) {
  std::vector<uint8_t> placed(image.end() - image.begin(), 0);
  uint8_t header[kHeaderSize] = {flags};
  for (const guestkit::SectionRecord& s : image.sections()) {
    std::copy(s.bytes.begin(), s.bytes.end(), placed.begin() + (s.address - image.begin()));
    for (size_t k = 0; k < 4; ++k) {
      if (s.section != kLists[k]) continue;
      const uint32_t offset = s.address - image.begin();
      header[1 + 3 * k] = static_cast<uint8_t>(offset);
      header[2 + 3 * k] = static_cast<uint8_t>(offset >> 8);
      header[3 + 3 * k] = static_cast<uint8_t>(std::min<size_t>(s.bytes.size() / 4, 255));
    }
  }
  std::vector<uint8_t> seed(header, header + kHeaderSize);
  seed.insert(seed.end(), placed.begin(), placed.end());
  return seed;
}

void WriteSeeds(const std::string& dir) {
  using guestkit::ClassRef;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
  {
    // A class chain with ivars, a `load` class, and categories on image and framework classes.
    guestkit::ImageBuilder b(kLowBase, kLowBase + 0x10000);
    b.AddClass("GkView", ClassRef::Import("UIView"))
        .Ivar("_tag", 4)
        .Ivar("_scale", 8, 8)
        .InstanceSize(16)
        .InstanceMethod("draw", &Mark)
        .InstanceMethod("layoutSubviews", &Other)
        .ClassMethod("make", &Mark);
    b.AddClass("GkButton", ClassRef::Image("GkView"))
        .InstanceMethod("press", &Other)
        .ClassMethod("load", &Mark);
    b.AddCategory("Extras", ClassRef::Image("GkView")).InstanceMethod("extra", &Mark);
    b.AddCategory("Twice", ClassRef::Import("NSString")).ClassMethod("gk_make", &Other);
    const guestkit::BuiltImage image = b.Build();
    seeds.emplace_back("chain_boot_region", SeedOf(image, 0));
    seeds.emplace_back("chain_own_bytes", SeedOf(image, 1));
  }
  {
    // A root class of the image, without a framework superclass.
    guestkit::ImageBuilder b(kLowBase, kLowBase + 0x10000);
    b.AddClass("GkRoot", ClassRef::None()).InstanceMethod("alloc", &Mark).ClassMethod("new", &Mark);
    b.AddClass("GkLeaf", ClassRef::Image("GkRoot")).Ivar("_next", 4);
    seeds.emplace_back("root_class", SeedOf(b.Build(), 1));
  }
  for (const auto& [name, bytes] : seeds) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    Check(out.good(), "cannot write a seed");
  }
}

// The lookups walk what registration recorded: superclass chains that may be cycles, records
// with and without names.
void WalkRecords(const emu2::ObjcRuntime& runtime, const emu2::ObjcLoadContext& context) {
  const std::vector<const emu2::ClassRecord*> records = runtime.ClassRecords();
  uint32_t previous = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const emu2::ClassRecord& r = *records[i];
    Check(i == 0 || r.address > previous, "records out of order");
    Check(context.Contains(r.address), "a record outside the load context");
    previous = r.address;
    Check(runtime.FindClassRecord(r.address) == &r, "record lookup");
    (void)runtime.ClassName(r.address);
    if (i >= 64) continue;
    for (size_t m = 0; m < r.methods.size() && m < 8; ++m) {
      (void)runtime.FindGuestImp(r.address, r.methods[m].name);
      (void)runtime.FindGuestImp(r.address, r.methods[m].name, true, r.address);
    }
    (void)runtime.FindGuestImp(r.address, "missing:");
  }
  for (const auto& [cls, imp] : runtime.LoadMethods()) {
    const emu2::ClassRecord* record = runtime.FindClassRecord(cls);
    Check(record != nullptr && !record->meta, "a load method of no class");
    (void)imp;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The runtime logs what it does not understand; keep the fuzzer's output readable.
  emu2::InstallLogger();
  spdlog::set_level(spdlog::level::off);
  g_emulator = new emu2::Emulator(emu2::EmulatorConfig{});
  if (const char* dir = std::getenv("VARKO_WRITE_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  g_resident_after_release = ResidentBytes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderSize || size - kHeaderSize > kMaxBytes) return 0;
  const uint8_t flags = data[0];
  const uint8_t* bytes = data + kHeaderSize;
  const uint32_t length = static_cast<uint32_t>(size - kHeaderSize);
  // At the top, the bytes end exactly at the end of guest memory.
  const uint32_t base =
      (flags & 2) ? static_cast<uint32_t>(emu2::kGuestMemorySize - length) : kLowBase;
  uint8_t* mem = g_emulator->mem();
  if (length > 0) std::memcpy(mem + base, bytes, length);

  emu2::ObjcLoadContext context;
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t offset = data[1 + 3 * k] | (uint32_t{data[2 + 3 * k]} << 8);
    const uint32_t words = data[3 + 3 * k];
    if (offset >= length) continue;
    const uint32_t bytes_left = length - offset;
    context.sections.push_back(
        armv7re::GuestSection{"__DATA", kLists[k], base + offset, std::min(4 * words, bytes_left)});
  }
  const uint32_t window_begin = base > kWindowMargin ? base - kWindowMargin : 0;
  const uint64_t window_end =
      std::min<uint64_t>(uint64_t{base} + length + kWindowMargin, emu2::kGuestMemorySize);
  if (flags & 1) {
    context.regions.push_back(emu2::ObjcLoadRegion{base, length});
  } else {
    // As at boot, but within the window: every pointer below the top 4 KiB.
    const uint64_t end = std::min<uint64_t>(window_end, kBootRegionEnd);
    context.regions.push_back(
        emu2::ObjcLoadRegion{window_begin, static_cast<uint32_t>(end - window_begin)});
  }

  {
    // A runtime of its own per input: nothing registered by one input is seen by the next.
    emu2::ObjcRuntime runtime(*g_emulator, mem, g_emulator->heap());
    runtime.RegisterImageClasses(context);
    Check(runtime.registered(), "registration did not finish");
    WalkRecords(runtime, context);
  }
  std::memset(mem + base, 0, length);
  ReleaseGuestMemoryIfGrown();
  return 0;
}
