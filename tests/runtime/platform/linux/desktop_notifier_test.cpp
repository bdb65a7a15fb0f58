// The desktop notifier hands libnotify a notification with its default action; where no
// notification service answers (this test's machine), Show answers false and asks no more.
#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/linux/desktop_notifier.h"

namespace emu2 {
namespace {

TEST(DesktopNotifierTest, ANotificationWithAnActionIsBuiltWithoutALibraryWarning) {
  DesktopNotifier notifier("varkorealm-test");
  testing::internal::CaptureStderr();
  const bool shown = notifier.Show("Title", "Body", "View Details");
  const std::string errors = testing::internal::GetCapturedStderr();
  // The action is accepted: libnotify reports an action without a callback as a critical.
  EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
  if (!shown) {
    // A service that did not answer once is not asked again.
    EXPECT_FALSE(notifier.Show("Title", "Body", ""));
  }
}

}  // namespace
}  // namespace emu2
