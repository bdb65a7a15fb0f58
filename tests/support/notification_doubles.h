// A notification centre that records what the engine asks of it (common/platform/
// device_services.h); tests serve it with HostPlatform::setNotificationCenter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform/device_services.h"

namespace ostrel::test {

class RecordingNotificationCenter : public NotificationCenter {
 public:
  // What was scheduled, in order; the n-th request is named n.
  std::vector<LocalNotificationRequest> scheduled;
  // "cancel <n>", "cancelKind <kind>", "cancelAll", "badge <n>", "register <flags>", in order.
  std::vector<std::string> calls;

  uint64_t scheduleLocal(const LocalNotificationRequest& request) override {
    scheduled.push_back(request);
    return scheduled.size();
  }
  void cancelLocal(uint64_t n) override { calls.push_back("cancel " + std::to_string(n)); }
  void cancelLocalKind(const std::string& kind) override { calls.push_back("cancelKind " + kind); }
  void cancelAllLocal() override { calls.push_back("cancelAll"); }
  void setBadgeNumber(int32_t n) override { calls.push_back("badge " + std::to_string(n)); }
  void registerForRemote(int32_t flags) override {
    calls.push_back("register " + std::to_string(flags));
  }
};

}  // namespace ostrel::test
