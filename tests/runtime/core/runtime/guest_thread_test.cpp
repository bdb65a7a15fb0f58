// The guest-thread service: thread serials and the thread-start hook.
#include "runtime/core/runtime/guest_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// The expected serials show that a StartThread with no hook takes no serial.
TEST(GuestThreadService, SerialsStartAt0x80000001AndAreTakenOnlyWhenAThreadStarts) {
  emu2::GuestThreadService service(nullptr);

  service.InstallStartHook({});
  EXPECT_EQ(service.StartThread(0x100, 0x200), 0) << "no hook: nothing happens";

  std::vector<uint32_t> seen;
  // The hook receives the entry, the argument and the serial taken for that thread.
  service.InstallStartHook([&seen](uint32_t e, uint32_t a, uint32_t s) {
    seen.insert(seen.end(), {e, a, s});
    return 0;
  });
  EXPECT_EQ(service.StartThread(0x100, 0x200), 0);
  EXPECT_EQ(service.StartThread(0x101, 0x201), 0);
  EXPECT_EQ(seen, (std::vector<uint32_t>{0x100, 0x200, 0x80000001, 0x101, 0x201, 0x80000002}));
  EXPECT_EQ(service.TakeSerial(), 0x80000003u);

  // Serials taken from many threads at once are all different.
  std::vector<std::thread> threads;
  // Each thread writes only its own 1000-slot range, so the vector needs no lock.
  std::vector<uint32_t> serials(8 * 1000);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) serials[t * 1000 + i] = service.TakeSerial();
    });
  for (auto& t : threads) t.join();
  std::sort(serials.begin(), serials.end());
  // After sorting, no equal neighbours means all 8000 serials differ. The first and last values
  // show they fill one contiguous run.
  EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end());
  EXPECT_EQ(serials.front(), 0x80000004u);
  EXPECT_EQ(serials.back(), 0x80000004u + 8000 - 1);
}

}  // namespace
