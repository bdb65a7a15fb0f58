#include "runtime/root/boot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/uikit/uikit_state.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/class_import_table.h"
#include "runtime/core/runtime/dispatch.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_image.h"
#include "runtime/core/runtime/guest_main.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/imported_constants.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/pending_calls.h"
#include "runtime/root/frame_loop.h"
#include "runtime/core/runtime/thread_host.h"

namespace emu2 {

namespace {

using armv7re::CpuState;
using armv7re::Hi;
using armv7re::Lo;
using armv7re::Pack;
using u32 = uint32_t;

// The delegate object is at least this large; a delegate class with larger instances gets
// objects of its own instance size, so its ivars never run past the block.
constexpr u32 kDelegateObjectSize = 256;

constexpr std::string_view kDidFinishLaunching = "application:didFinishLaunchingWithOptions:";
constexpr std::string_view kDidBecomeActive = "applicationDidBecomeActive:";

// A call the boot makes directly (not armed): registers r0..r3 as given, lr 0, the result
// back in r0 and r1.
uint64_t CallGuest(armv7re::FunctionTable* table, CpuState& cpu, u32 entry, u32 r0, u32 r1) {
  cpu.r[0] = r0;
  cpu.r[1] = r1;
  cpu.r[2] = 0;
  cpu.r[3] = 0;
  cpu.r[14] = 0;
  const uint64_t result = armv7re::DispatchGuestCall(table, Pack(r0, r1), 0, &cpu, entry);
  cpu.r[0] = Lo(result);
  cpu.r[1] = Hi(result);
  return result;
}

// Step 2.
void BindImage(armv7re::GuestImage& image, Emulator& emulator) {
  image.Bind(emulator.mem());
  if (image.memory_base() != emulator.mem()) {
    spdlog::critical("[emu2] boot: the guest image is bound to another guest memory");
    FlushLogs();
    std::abort();
  }
  armv7re::SetThreadMemoryBase(emulator.mem());
}

// Step 8: one {marker, 0} object per constant, its address at the import slot.
size_t MakeImportedConstants(Emulator& emulator) {
  ImportedConstantIds& ids = emulator.imported_constants();
  size_t made = 0;
  for (const ImportedConstant& constant : kImportedConstants) {
    const u32 object = emulator.heap().Allocate(kImportedConstantObjectSize);
    ids.Insert(constant.marker(), constant.id);
    // Without an object the slot stays 0: a nil key must never read as a constant.
    if (object == 0) continue;
    StoreU32(emulator.mem(), object, constant.marker());
    StoreU32(emulator.mem(), object + 4, 0);
    ids.Insert(object, constant.id);
    StoreU32(emulator.mem(), constant.slot, object);
    ++made;
  }
  return made;
}

// Step 9: the entries of every "__DATA","__mod_init_func" section, sections by ascending guest
// address (registration order among equal addresses), each word read from guest memory as it
// is reached; zero words are skipped.
void RunStaticInitialisers(armv7re::GuestImage& image, Emulator& emulator, CpuState& cpu) {
  std::vector<armv7re::GuestSection> sections;
  for (armv7re::GuestSection& s : image.sections())
    if (s.segment == "__DATA" && s.section == "__mod_init_func" && s.length >= 4)
      sections.push_back(std::move(s));
  std::stable_sort(sections.begin(), sections.end(),
                   [](const auto& a, const auto& b) { return a.address < b.address; });
  size_t run = 0;
  for (const armv7re::GuestSection& s : sections) {
    for (uint64_t offset = 0; offset + 4 <= s.length; offset += 4) {
      const uint64_t address = uint64_t{s.address} + offset;
      if (address > 0xFFFFFFFCu) break;
      const u32 entry = LoadU32(emulator.mem(), static_cast<u32>(address));
      if (entry == 0) continue;
      CallGuest(&image.functions(), cpu, entry, 0, 0);
      ++run;
    }
  }
  spdlog::info("[emu2] boot: {} static initialisers run from {} sections", run, sections.size());
}

// Step 11: one `load` per class whose metaclass defines it, after every class and category is
// registered.
void SendLoad(armv7re::GuestImage& image, Emulator& emulator, CpuState& cpu) {
  ObjcRuntime& runtime = emulator.objc_runtime();
  size_t classes = 0;
  for (const ClassRecord* record : runtime.ClassRecords())
    if (!record->meta && record->ro != 0) ++classes;
  const std::vector<std::pair<u32, u32>> loads = runtime.LoadMethods();
  if (!loads.empty()) {
    const u32 selector = InternSelector(emulator, "load", 4);
    for (const auto& [cls, imp] : loads) CallGuest(&image.functions(), cpu, imp, cls, selector);
  }
  spdlog::info("[emu2] boot: {} guest classes registered, load sent to {}", classes, loads.size());
}

// Step 14.
void BecomeActive(Emulator& emulator, const armv7re::DrainContext& drain) {
  UIKitState& uikit = UIKitStateOf(emulator);
  const u32 delegate = uikit.delegate;
  if (delegate == 0) return;
  const std::optional<u32> imp = emulator.objc_runtime().FindGuestImp(delegate, kDidBecomeActive);
  if (!imp) return;
  const u32 args[3] = {delegate,
                       InternSelector(emulator, kDidBecomeActive.data(), kDidBecomeActive.size()),
                       uikit.application};
  PostGuestCall(emulator, *imp, args, 3, "AppDelegate-lifecycle");
  armv7re::DrainPendingCalls(drain);
}

}  // namespace

void BootGuest(const BootTarget& target, CpuState& cpu) {
  armv7re::GuestImage& image = *target.image;
  Emulator& emulator = *target.emulator;
  armv7re::FunctionTable* table = &image.functions();

  armv7re::SetGlobalFunctionTable(table);  // 1
  BindImage(image, emulator);              // 2
  image.Load();                            // 3
  spdlog::info("[emu2] boot: guest image loaded: {} sections, {} functions", image.section_count(),
               table->size());
  if (target.threads == nullptr) {
    spdlog::critical("[emu2] boot: no thread host for the guest's threads");
    FlushLogs();
    std::abort();
  }
  emu2::ThreadHost& threads = *target.threads;  // 4
  threads.function_table = table;
  emulator.guest_threads().InstallStartHook(emu2::ThreadStartHookFor(threads));
  cpu = CpuState{};  // 5
  cpu.mem = emulator.mem();
  cpu.r[13] = threads.allocate_stack();
  cpu.r[14] = 0;
  const size_t bound = armv7re::BindClassImports(emulator.objc_runtime());  // 6
  SetBootedEmulator(&emulator);                                             // 7
  const size_t constants = MakeImportedConstants(emulator);                 // 8
  spdlog::info("[emu2] boot: {} class imports bound, {} imported constants made", bound, constants);
  RunStaticInitialisers(image, emulator, cpu);                                     // 9
  emulator.objc_runtime().RegisterImageClasses(ObjcLoadContext::ForImage(image));  // 10
  SendLoad(image, emulator, cpu);                                                  // 11

  if (target.guest_main != nullptr) {  // 12
    spdlog::info("[emu2] boot: running the guest's main");
    cpu.r[0] = cpu.r[1] = 0;
    cpu.r[14] = 0;
    const uint64_t result = target.guest_main(Pack(0, 0), 0, &cpu);
    cpu.r[0] = Lo(result);
    cpu.r[1] = Hi(result);
    spdlog::info("[emu2] boot: the guest's main returned {}", static_cast<int32_t>(Lo(result)));
  } else {
    spdlog::error("[emu2] boot: the guest image has no main");
  }

  const armv7re::DrainContext drain{&emulator, &cpu, &table};
  armv7re::DrainPendingCalls(drain);  // 13
  BecomeActive(emulator, drain);      // 14
  spdlog::info("[emu2] boot: complete");
}

void UIApplicationMain(ImportCall& call, int32_t /*argc*/, GuestPtr<GuestPtr<char>> /*argv*/,
                       u32 /*principal_class_name*/, u32 delegate_class_name) {
  CpuState* cpu = call.cpu;
  Emulator& emulator = call.emulator();
  ObjcRuntime& runtime = emulator.objc_runtime();

  // 1. The delegate class name: the text of the string object in r3, up to its first NUL.
  const std::optional<std::string_view> text = StringArgumentText(cpu->mem, delegate_class_name);
  if (!text || text->empty()) {
    spdlog::error("[emu2] UIApplicationMain: no delegate class name");
    return;
  }
  const std::string name(*text);

  // 2. Its class.
  const std::optional<u32> cls = runtime.FindClassByName(name);
  if (!cls || *cls == 0) {
    spdlog::error("[emu2] UIApplicationMain: delegate class '{}' not found in binary", name);
    return;
  }

  // 3. The delegate: no initialiser is sent.
  const ClassRecord* record = runtime.FindClassRecord(*cls);
  const u32 size = std::max(kDelegateObjectSize, record ? record->instance_size : 0u);
  const u32 delegate = emulator.heap().Allocate(size);
  if (delegate == 0) {
    spdlog::error("[emu2] UIApplicationMain: no memory for the delegate of class '{}'", name);
    return;
  }
  std::memset(emulator.mem() + delegate, 0, size);
  StoreU32(emulator.mem(), delegate, *cls);

  // 4 to 7. Its launch: queued when the guest implements it, at once when a host handler does.
  const u32 selector =
      InternSelector(emulator, kDidFinishLaunching.data(), kDidFinishLaunching.size());
  if (const std::optional<u32> imp = runtime.FindGuestImp(delegate, kDidFinishLaunching)) {
    UIKitStateOf(emulator).delegate = delegate;
    const u32 args[4] = {delegate, selector, 0, 0};
    PostGuestCall(emulator, *imp, args, 4, "application:didFinishLaunching");
  } else if (HostMethodHandler handler = runtime.FindHostHandler(delegate, kDidFinishLaunching)) {
    UIKitStateOf(emulator).delegate = delegate;
    cpu->r[0] = delegate;
    cpu->r[1] = selector;
    cpu->r[2] = 0;
    cpu->r[3] = 0;
    handler(emulator, cpu);
  } else {
    spdlog::error(
        "[emu2] UIApplicationMain: delegate '{}' lacks application:didFinishLaunchingWithOptions:",
        name);
    return;
  }
  spdlog::info("[emu2] UIApplicationMain: delegate {} at 0x{:08x}", name, delegate);
}

}  // namespace emu2

namespace emu2 {

void ThreadHost::start_main_thread(int argc, char** argv) {
  (void)argc;  // the guest's main is given 0 and no vector
  (void)argv;
  armv7re::GuestImage& image = armv7re::GuestImage::Global();  // 1: the image exists
  emu2::Emulator& emulator = emu2::Emulator::Instance();       // 2: guest memory and the set-up
  // Never destroyed: detached guest threads use it to the end of the process.
  static ThreadHost* const threads = new ThreadHost;
  // The guest's main thread keeps this register file for its whole life.
  armv7re::CpuState cpu{};
  emu2::BootGuest({&image, &emulator, armv7re::GuestMain(), threads}, cpu);
  // 15: the frame loop, on this thread with `cpu` and the image's function table, when the
  // Emulator has a GL backend; without one the emulator thread ends here.
  armv7re::FunctionTable* const table = &image.functions();
  emu2::RunFrameLoop(emulator, cpu, &table);
}

}  // namespace emu2
