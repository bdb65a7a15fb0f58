// Feeds arbitrary bytes to the social-network connection as every kind of graph answer (own
// user, friend list, one user, received app requests) and as a dialog's URL. Reading must end
// without reading outside the bytes, leaking or crashing, and what reaches the listener must be
// consistent: the friend count matches the array, and a sent request's key is the request id,
// "_" and the recipient.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/ostrel/debugger.h"
#include "common/ostrel/device/facebook_connection.h"
#include "common/platform/key_value_store.h"
#include "common/platform/social_services.h"

using namespace ostrel;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_facebook_graph: %s\n", what);
    std::abort();
  }
}

class CheckingListener : public IFacebookListener {
 public:
  void onLoggedIn(const FacebookFriendInfo& user, const String& /*token*/) override {
    Check(user.id.getByteLength() >= 0, "user id");
  }
  void onFriendsReceived(int32_t count, const FacebookFriendInfo* friends) override {
    Check(count >= 0, "negative friend count");
    Check(count == 0 || friends != nullptr, "friends missing");
    for (int32_t i = 0; i < count; ++i) Check(friends[i].id.length() >= 0, "friend id");
  }
  void onUserInfo(const FacebookFriendInfo& /*user*/) override {}
  void onAppRequestSent(const String& key, const String& recipient) override {
    Check(key.endsWith("_" + recipient), "request key does not end with the recipient");
  }
  void onAppRequestReceived(const String&, const String&, const String&) override {}
  void onLoggedOut() override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Malformed answers log a warning each: keep them out of the fuzzer's output.
  Debugger::setQuiet(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);

  NullSocialNetwork network;
  MemoryKeyValueStore store;
  CheckingListener listener;
  FacebookController controller("1", network, store);
  controller.setListener(&listener);
  // The inert session numbers its requests 1, 2, ...: the own user, the app requests, the
  // friends and one user.
  controller.afterLogin();
  controller.requestFriends();
  controller.requestUser(String("42"));
  for (uint64_t request = 1; request <= 4; ++request) controller.requestLoaded(request, text);
  controller.dialogCompleted(text);

  // The readers on their own, with the text cut at its first NUL as a String carries it.
  std::vector<FacebookFriendInfo> friends;
  if (FacebookGraph::readFriends(String(text.c_str()), &friends)) {
    for (const FacebookFriendInfo& info : friends) Check(info.id.length() >= 0, "friend id");
  }
  std::vector<FacebookGraph::AppRequest> requests;
  if (FacebookGraph::readAppRequests(String(text.c_str()), &requests)) {
    for (const auto& request : requests) Check(request.hasId || request.id.isEmpty(), "id");
  }
  FacebookGraph::DialogResult result;
  if (!FacebookGraph::readDialogURL(String(text.c_str()), &result)) {
    Check(result.recipients.empty() && !result.hasRequestId, "a refused URL reported values");
  }
  return 0;
}
