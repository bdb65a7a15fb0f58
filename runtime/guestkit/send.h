// What guest-layer code (guest/) reaches the runtime through: message sends, calls of the
// emulated imports, class references, the guest structures, and typed guest functions.
//
// Objective-C message sends from guest-layer code, made as translated guest code makes them:
// the receiver and selector in r0 and r1, the argument words in r2, r3 and then on the guest
// stack, a call of the objc_msgSend import, the result in r0 (and r1).
//
//   const uint32_t pool = guestkit::Send(cpu, ClassImportAddress("NSAutoreleasePool"), "new");
//   guestkit::Send<void>(cpu, link, "addToRunLoop:forMode:", loop, mode);
//   const emu2::GuestRect bounds = guestkit::SendStret<emu2::GuestRect>(cpu, screen, "bounds");
//
// Argument words follow the guest's calling convention: integers, enums, bools and guest
// pointers take one word; a float one word holding its bit pattern; 64-bit integers and doubles
// two words, low first; a structure its bytes in memory order. Words past r3 are pushed on the
// guest stack below r13 (kept 8-byte aligned) and popped after the call; lr is left as it is.
//
// The selector is a literal whose colons match the arguments given: a send with fewer or more
// arguments than its selector takes does not compile.
//
// Selectors are interned through the Emulator of the runtime that the sends reach, so equal
// names give equal addresses, as the guest's own selector references do.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/uikit/uikit_types.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_call.h"
#include "runtime/guestkit/guest_ptr.h"

namespace guestkit {

using armv7re::CpuState;
using armv7re::HostFunction;
using emu2::GuestPoint;
using emu2::GuestRect;
using emu2::GuestSize;

// Guest functions (methods, initialisers, main) written as typed C++ functions, read through
// the runtime's one adapter (the import calling convention): GuestFunction<&Fn> is the host
// function to register, GuestCall& the optional first parameter. A method declares the
// receiver, the selector and then its arguments.
//   bool DidFinishLaunching(GuestCall& call, uint32_t self, uint32_t cmd, uint32_t application,
//                           uint32_t options);
using GuestCall = emu2::ImportCall;
using emu2::AnyArgs;
template <auto F>
inline constexpr HostFunction GuestFunction = emu2::HostImport<F>;

// The guest's class reference of a framework class: its import slot.
uint32_t ClassImport(std::string_view name);
// A framework class found by name, as objc_getClass finds it: the runtime's class object of
// that name, made on demand.
uint32_t ClassNamed(std::string_view name);
// The host function of an emulated import by name ("glClear", "UIApplicationMain"; the symbol
// form with a leading underscore too); null when the runtime does not answer it.
HostFunction FindImport(std::string_view name);

// The guest address of the selector `name`.
inline uint32_t Selector(std::string_view name) {
  return emu2::InternSelector(emu2::MessageSendRuntime().emulator(), name.data(), name.size());
}

namespace send_detail {

template <typename T>
using IsGuestPtr = emu2::IsGuestPtr<T>;

// The selector of a send, interned once per call site rather than on every send. A send's
// selector is a literal, so its address names the call site; a small per-thread table maps it
// to the selector of the runtime in use (entries of another runtime, or from before a change
// of its classes, are stale and interned again).
struct CachedSelectorEntry {
  const char* name = nullptr;
  size_t length = 0;
  uint64_t epoch = 0;
  uint32_t selector = 0;
};

inline uint32_t CachedSelector(std::string_view name) {
  thread_local std::array<CachedSelectorEntry, 256> cache{};
  emu2::ObjcRuntime& runtime = emu2::MessageSendRuntime();
  const uint64_t epoch = runtime.cache_epoch();
  CachedSelectorEntry& entry = cache[(reinterpret_cast<uintptr_t>(name.data()) >> 2) & 255u];
  if (entry.name == name.data() && entry.length == name.size() && entry.epoch == epoch) [[likely]]
    return entry.selector;
  const uint32_t selector = emu2::InternSelector(runtime.emulator(), name.data(), name.size());
  if (selector != 0) entry = {name.data(), name.size(), epoch, selector};
  return selector;
}

// Reached only when a send's selector does not match its arguments: a call of a non-constexpr
// function in a consteval constructor is a compile error that names it.
inline void selector_colons_do_not_match_the_arguments() {}

}  // namespace send_detail

// A selector literal that takes kArgs arguments (has kArgs colons), checked at compile time.
template <size_t kArgs>
struct SelectorFor {
  std::string_view name;

  template <typename S>
  requires std::is_convertible_v<const S&, std::string_view>
  consteval SelectorFor(const S& text) : name(text) {
    if (emu2::SelectorArity(name) != kArgs)
      send_detail::selector_colons_do_not_match_the_arguments();
  }
};

// A selector literal of a variadic method (dictionaryWithObjectsAndKeys:): at least as many
// arguments as it has colons, checked at compile time.
template <size_t kArgs>
struct VariadicSelectorFor {
  std::string_view name;

  template <typename S>
  requires std::is_convertible_v<const S&, std::string_view>
  consteval VariadicSelectorFor(const S& text) : name(text) {
    if (emu2::SelectorArity(name) > kArgs)
      send_detail::selector_colons_do_not_match_the_arguments();
  }
};

// Whether a selector takes `args` arguments (for compile-time checks in tests).
constexpr bool SelectorTakes(std::string_view selector, size_t args) {
  return emu2::SelectorArity(selector) == args;
}

namespace send_detail {

template <typename T>
constexpr size_t WordCount() {
  if constexpr (IsGuestPtr<T>::value || std::is_same_v<T, bool>)
    return 1;
  else {
    static_assert(std::is_trivially_copyable_v<T>, "message arguments are plain guest values");
    return (sizeof(T) + 3) / 4;
  }
}

template <typename T>
void PutWords(uint32_t* out, const T& value) {
  if constexpr (IsGuestPtr<T>::value) {
    out[0] = value.address();
  } else if constexpr (std::is_same_v<T, bool>) {
    out[0] = value ? 1u : 0u;
  } else if constexpr ((std::is_integral_v<T> || std::is_enum_v<T>)&&sizeof(T) < 4) {
    out[0] = static_cast<uint32_t>(value);  // narrow integers widen by their own signedness
  } else {
    std::memcpy(out, &value, sizeof(T));  // the last word's unused bytes stay 0
  }
}

template <typename... Args>
constexpr size_t TotalWords() {
  return (size_t{0} + ... + WordCount<std::remove_cvref_t<Args>>());
}

template <typename... Args>
std::array<uint32_t, TotalWords<Args...>() + 2> Words(const Args&... args) {
  std::array<uint32_t, TotalWords<Args...>() + 2> words{};  // two spare zero words for r2/r3
  [[maybe_unused]] size_t at = 0;
  ((PutWords(words.data() + at, args), at += WordCount<std::remove_cvref_t<Args>>()), ...);
  return words;
}

inline uint32_t ReceiverWord(uint32_t receiver) { return receiver; }
template <typename T>
uint32_t ReceiverWord(GuestPtr<T> receiver) {
  return receiver.address();
}

// Pushes words[from, count) below r13 (8-byte aligned) and returns the old r13.
inline uint32_t PushStackWords(armv7re::CpuState* cpu, const uint32_t* words, size_t from,
                               size_t count) {
  const uint32_t saved = cpu->r[13];
  if (count <= from) return saved;
  const uint32_t n = static_cast<uint32_t>(count - from);
  const uint32_t sp = (saved - 4 * n) & ~7u;
  for (uint32_t i = 0; i < n; ++i) emu2::StoreU32(cpu->mem, sp + 4 * i, words[from + i]);
  cpu->r[13] = sp;
  return saved;
}

template <typename R>
R Result(uint64_t r0r1) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (IsGuestPtr<R>::value) {
    return R(armv7re::Lo(r0r1));
  } else if constexpr (std::is_same_v<R, bool>) {
    return (armv7re::Lo(r0r1) & 0xFFu) != 0;
  } else {
    static_assert(std::is_trivially_copyable_v<R> && sizeof(R) <= 8,
                  "results larger than 8 bytes come back through SendStret");
    R value;
    std::memcpy(&value, &r0r1, sizeof(R));  // little-endian host: r0 first, then r1
    return value;
  }
}

// A send through `kSend` (objc_msgSend or objc_msgSendSuper2): r0 is `first` (the receiver, or
// the super record), r1 the selector, the argument words follow in r2, r3 and on the stack.
template <auto kSend, typename R, typename... Args>
R SendWords(armv7re::CpuState* cpu, uint32_t first, std::string_view selector,
            const Args&... args) {
  const auto words = Words(args...);
  constexpr size_t kCount = TotalWords<Args...>();
  const uint32_t saved_sp = PushStackWords(cpu, words.data(), 2, kCount);
  const uint64_t r0r1 =
      kSend(armv7re::Pack(first, CachedSelector(selector)), armv7re::Pack(words[0], words[1]), cpu);
  cpu->r[13] = saved_sp;
  return Result<R>(r0r1);
}

}  // namespace send_detail

// [receiver selector args...] through objc_msgSend; R is the method's result type.
template <typename R = uint32_t, typename Receiver, typename... Args>
R Send(armv7re::CpuState* cpu, Receiver receiver,
       std::type_identity_t<SelectorFor<sizeof...(Args)>> selector, const Args&... args) {
  return send_detail::SendWords<&emu2::ObjcMsgSend, R>(cpu, send_detail::ReceiverWord(receiver),
                                                       selector.name, args...);
}

// The same for a variadic method: the words after the declared arguments follow them, as the
// guest passes a variadic tail (a nil-terminated list of objects and keys, say).
template <typename R = uint32_t, typename Receiver, typename... Args>
R SendVariadic(armv7re::CpuState* cpu, Receiver receiver,
               std::type_identity_t<VariadicSelectorFor<sizeof...(Args)>> selector,
               const Args&... args) {
  return send_detail::SendWords<&emu2::ObjcMsgSend, R>(cpu, send_detail::ReceiverWord(receiver),
                                                       selector.name, args...);
}

// [super selector args...] from a method of class `cls` (the class whose method is running, as
// the compiler names it): through objc_msgSendSuper2 with the {receiver, cls} record on the
// guest stack, so the search starts at the superclass of `cls`.
template <typename R = uint32_t, typename... Args>
R SendSuper(armv7re::CpuState* cpu, uint32_t receiver, uint32_t cls,
            std::type_identity_t<SelectorFor<sizeof...(Args)>> selector, const Args&... args) {
  struct RestoreSp {
    armv7re::CpuState* cpu;
    uint32_t sp;
    ~RestoreSp() { cpu->r[13] = sp; }
  } const restore{cpu, cpu->r[13]};
  const uint32_t record = (restore.sp - 8) & ~7u;
  emu2::StoreU32(cpu->mem, record, receiver);
  emu2::StoreU32(cpu->mem, record + 4, cls);
  cpu->r[13] = record;
  return send_detail::SendWords<&emu2::ObjcMsgSendSuper, R>(cpu, record, selector.name, args...);
}

// The epoch of the runtime that the sends reach: it differs between runtimes and changes when
// the runtime's classes change. Guest-layer caches of answers that belong to one runtime (device
// queries) key their entries by it, as the selector cache does.
inline uint64_t RuntimeEpoch() { return emu2::MessageSendRuntime().cache_epoch(); }

// A direct call of an emulated import (or any host function of the guest calling convention):
// the argument words go to r0..r3 and, past four, onto the guest stack; R is the result type.
template <typename R = uint32_t, typename... Args>
R CallImport(armv7re::CpuState* cpu, armv7re::HostFunction fn, const Args&... args) {
  constexpr size_t kCount = send_detail::TotalWords<Args...>();
  std::array<uint32_t, kCount + 4> words{};  // r0..r3 default to 0
  [[maybe_unused]] size_t at = 0;
  ((send_detail::PutWords(words.data() + at, args),
    at += send_detail::WordCount<std::remove_cvref_t<Args>>()),
   ...);
  const uint32_t saved_sp = send_detail::PushStackWords(cpu, words.data(), 4, kCount);
  for (int i = 0; i < 4; ++i) cpu->r[i] = words[i];
  const uint64_t r0r1 =
      fn(armv7re::Pack(words[0], words[1]), armv7re::Pack(words[2], words[3]), cpu);
  cpu->r[13] = saved_sp;
  return send_detail::Result<R>(r0r1);
}

// A method that returns a structure larger than 4 bytes: through the struct-returning send,
// with the result buffer on the guest stack.
template <typename T, typename Receiver, typename... Args>
T SendStret(armv7re::CpuState* cpu, Receiver receiver,
            std::type_identity_t<SelectorFor<sizeof...(Args)>> selector, const Args&... args) {
  static_assert(std::is_trivially_copyable_v<T>);
  const uint32_t saved_sp = cpu->r[13];
  const uint32_t buffer = (saved_sp - static_cast<uint32_t>(sizeof(T))) & ~7u;
  std::memset(cpu->mem + buffer, 0, sizeof(T));
  cpu->r[13] = buffer;
  const auto words = send_detail::Words(args...);
  constexpr size_t kCount = send_detail::TotalWords<Args...>();
  send_detail::PushStackWords(cpu, words.data(), 1, kCount);
  emu2::ObjcMsgSendStret(armv7re::Pack(buffer, send_detail::ReceiverWord(receiver)),
                         armv7re::Pack(send_detail::CachedSelector(selector.name), words[0]), cpu);
  T value;
  std::memcpy(&value, cpu->mem + buffer, sizeof(T));
  cpu->r[13] = saved_sp;
  return value;
}

}  // namespace guestkit
