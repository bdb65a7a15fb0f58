// The system services a neutral device offers (handler group 12): no media playback, no
// payments, an audio session that always succeeds, no advertising identifier (all zero) and no
// location. Class-level accessors answer one shared object per class; setters and commands are
// accepted and do nothing.
#include <cstdint>
#include <mutex>
#include <string_view>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

constexpr char kMusicPlayer[] = "MPMusicPlayerController";
constexpr char kMediaLibrary[] = "MPMediaLibrary";
constexpr char kPaymentQueue[] = "SKPaymentQueue";
constexpr char kAudioSession[] = "AVAudioSession";
constexpr char kIdentifierManager[] = "ASIdentifierManager";
constexpr char kUUID[] = "NSUUID";

constexpr HostMethodRow kMusicPlayerMethods[] = {
    {kMusicPlayer, kClass, "applicationMusicPlayer", HostMethod<&SharedObjectOf<kMusicPlayer>>},
    {kMusicPlayer, kClass, "iPodMusicPlayer", HostMethod<&SharedObjectOf<kMusicPlayer>>},
    {kMusicPlayer, kInst, "play", kInert},
    {kMusicPlayer, kInst, "pause", kInert},
    {kMusicPlayer, kInst, "stop", kInert},
    {kMusicPlayer, kInst, "skipToNextItem", kInert},
    {kMusicPlayer, kInst, "skipToPreviousItem", kInert},
    {kMusicPlayer, kInst, "playbackState", kInert},
    {kMusicPlayer, kInst, "nowPlayingItem", kInert},
    {kMusicPlayer, kInst, "beginGeneratingPlaybackNotifications", kInert},
    {kMusicPlayer, kInst, "endGeneratingPlaybackNotifications", kInert},
};

constexpr HostMethodRow kMediaLibraryMethods[] = {
    {kMediaLibrary, kClass, "defaultMediaLibrary", HostMethod<&SharedObjectOf<kMediaLibrary>>},
};

// No transaction is ever reported to an observer.
constexpr HostMethodRow kPaymentQueueMethods[] = {
    {kPaymentQueue, kClass, "defaultQueue", HostMethod<&SharedObjectOf<kPaymentQueue>>},
    {kPaymentQueue, kClass, "canMakePayments", kInert},
    {kPaymentQueue, kInst, "addPayment:", kInert},
    {kPaymentQueue, kInst, "addTransactionObserver:", kInert},
    {kPaymentQueue, kInst, "removeTransactionObserver:", kInert},
    {kPaymentQueue, kInst, "restoreCompletedTransactions", kInert},
};

// Every request succeeds; nothing is done and the error out-argument is not written.
constexpr HostMethodRow kAudioSessionMethods[] = {
    {kAudioSession, kClass, "sharedInstance", HostMethod<&SharedObjectOf<kAudioSession>>},
    {kAudioSession, kInst, "setActive:error:", kAnswerOne},
    {kAudioSession, kInst, "setActive:withOptions:error:", kAnswerOne},
    {kAudioSession, kInst, "setCategory:error:", kAnswerOne},
    {kAudioSession, kInst, "setCategory:withOptions:error:", kAnswerOne},
    {kAudioSession, kInst, "setPreferredSampleRate:error:", kAnswerOne},
    {kAudioSession, kInst, "setPreferredIOBufferDuration:error:", kAnswerOne},
};

constexpr HostMethodRow kIdentifierManagerMethods[] = {
    {kIdentifierManager, kClass, "sharedManager", HostMethod<&SharedObjectOf<kIdentifierManager>>},
    {kIdentifierManager, kInst, "advertisingIdentifier", HostMethod<&SharedObjectOf<kUUID>>},
    {kIdentifierManager, kInst, "isAdvertisingTrackingEnabled", kInert},
};

constexpr HostMethodRow kLocationManagerMethods[] = {
    {"CLLocationManager", kClass, "authorizationStatus", kInert},
    {"CLLocationManager", kClass, "locationServicesEnabled", kInert},
};

constexpr HostMethodRow kUUIDMethods[] = {
    {kUUID, kInst, "UUIDString", HostMethod<&ZeroIdentifierString>},
};

}  // namespace

// The one string "00000000-0000-0000-0000-000000000000" that the device's identifier selectors
// share, made on first use (a string of its own, not the constant string of that text).
uint32_t ZeroIdentifierString(Emulator& e, uint32_t, uint32_t) {
  ObjectModelState& state = ObjectModelStateOf(e);
  std::lock_guard hold(state.constants_mutex);
  const auto it = state.constants.try_emplace("id:zero", 0).first;
  if (it->second == 0) it->second = NewGuestString(e, std::string_view(kZeroIdentifier));
  return it->second;
}

void RegisterSystemServicesGroupHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kMusicPlayerMethods);
  RegisterHostMethods(runtime, kMediaLibraryMethods);
  RegisterHostMethods(runtime, kPaymentQueueMethods);
  RegisterHostMethods(runtime, kAudioSessionMethods);
  RegisterHostMethods(runtime, kIdentifierManagerMethods);
  RegisterHostMethods(runtime, kLocationManagerMethods);
  RegisterHostMethods(runtime, kUUIDMethods);
}

}  // namespace emu2
