// The application's guest image: the game client's application controller with the engine's
// views and the device checks, a static initialiser and the guest's main, registered before
// the program entry. The guest's main, as guest code:
//
//   int main(int argc, char** argv) {
//     NSAutoreleasePool* pool = [NSAutoreleasePool new];
//     UIApplicationMain(argc, argv, nil, @"AppController");
//     [pool release];
//     return 0;
//   }
#include <spdlog/spdlog.h>

#include <cstdint>

#include "runtime/guestkit/image_builder.h"
#include "runtime/guestkit/send.h"
#include "guest/app/app_controller.h"

namespace guest::app {

namespace {

using guestkit::AnyArgs;
using guestkit::GuestCall;
using guestkit::GuestFunction;
using guestkit::Send;
using u32 = uint32_t;

const guestkit::BuiltImage& Image();

void StaticInitialiser(AnyArgs) { spdlog::info("[guest] static initialiser"); }

int32_t Main(GuestCall& call, int32_t argc, u32 argv) {
  guestkit::CpuState* cpu = call.cpu;
  const u32 pool = Send(cpu, guestkit::ClassImport("NSAutoreleasePool"), "new");
  static const guestkit::HostFunction ui_application_main =
      guestkit::FindImport("UIApplicationMain");
  guestkit::CallImport(cpu, ui_application_main, argc, argv, 0u,
                       Image().ConstantStringAddress(kAppController));
  Send<void>(cpu, pool, "release");
  return 0;
}

guestkit::BuiltImage MakeImage() {
  guestkit::ImageBuilder b;
  AddApplication(b, &Image);
  b.AddConstantString(kAppController);
  b.AddInitializers({GuestFunction<&StaticInitialiser>});
  b.SetMain(GuestFunction<&Main>);
  return b.Build();
}

// Registered before the program entry, kept for the life of the process.
const guestkit::BuiltImage& kImage = guestkit::RegisterAtStartup(MakeImage());

const guestkit::BuiltImage& Image() { return kImage; }

}  // namespace

}  // namespace guest::app
