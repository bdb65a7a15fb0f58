// The emulated frameworks' state tree: everything the class families remember between messages,
// one struct per family, owned by the Emulator (made on its first use, destroyed with it). A
// handler reaches it through the Emulator it is handed; the boot and the frame loop through
// theirs. Two Emulators never share any of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>

#include "runtime/core/abi/libc/guest_files.h"
#include "runtime/core/abi/audio/audio_state.h"
#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/core/abi/keychain/keychain_store.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/abi/quartzcore/quartzcore_state.h"
#include "runtime/core/abi/uikit/uikit_state.h"

namespace emu2 {

class Emulator;

// The guest C++ library's strings (libc/std_string.cpp).
struct GuestStringState {
  // Data address of the shared empty representation, 0 until made.
  std::atomic<uint32_t> shared_empty_data{0};
};

// The keychain store (keychain/keychain_store.h), made by the set-up's keychain step.
struct KeychainState {
  std::mutex load_mutex;  // guards making the store
  std::unique_ptr<KeychainStore> owner;
  std::atomic<KeychainStore*> store{nullptr};
};

// Host objects that the guest layer's classes keep for their instances (the application
// controller's frame state), keyed by the instance's guest address and the object's type
// (runtime/guestkit/instance_state.h). Host pointers never go into guest memory, so they are
// kept here, and released by the instance or with the Emulator.
struct GuestInstanceState {
  std::mutex mutex;
  std::map<std::pair<uint32_t, std::type_index>, std::shared_ptr<void>> objects;
};

struct FrameworkState {
  ObjectModelState objects;    // collections, lock states, constant cache, thread object
  UIKitState uikit;            // application, screen, device, views, touches, colours
  UIAlertViewState alerts;     // UIAlertView's records
  QuartzCoreState quartzcore;  // layers, display links, current EAGL context
  GuestStringState std_string;
  GuestFileTable files;  // the guest's open files and directories (libc/guest_files.cpp)
  AudioState audio;  // the guest's audio imports: URLs, files, queues, decoded sounds
  KeychainState keychain;
  GuestInstanceState guest_instances;
  URLLoadingState url_loading;  // requests, connections and their transfers, file handles
};

// The Emulator's tree, made on the first call from any thread.
FrameworkState& StateOf(Emulator& emulator);

}  // namespace emu2
