// Host method handlers written as typed C++ functions, and their registration from tables.
//
// A handler declares the message as the method does: the receiver, the selector, then one
// parameter per argument of the selector (one per colon), each declared, unnamed when unused;
// it returns the method's result.
//
//   u32 StringWithUTF8String(MethodCall& call, u32 self, u32 cmd, GuestPtr<const char> bytes);
//   float FloatValue(Emulator& emulator, u32 self, u32 cmd);
//   void SetFrame(u32 self, u32 cmd, GuestRect frame);
//   GuestRect Bounds(u32 self, u32 cmd);                       // a struct-returning method
//   u32 StringWithFormat(MethodCall& call, u32 self, u32 cmd, u32 format, VarArgs rest);
//
// HostMethod<&Fn> is the handler that reads those parameters from the CpuState and writes the
// result back, with the argument words and results of the guest's calling convention
// (runtime/core/runtime/guest_call.h). A class family's file opens with its table of rows,
//
//   constexpr HostMethodRow kNSStringMethods[] = {
//       {"NSString", MethodSide::kClass, "stringWithUTF8String:",
//       HostMethod<&StringWithUTF8String>},
//       ...
//   };
//
// and registers it with one RegisterHostMethods call. A row whose handler declares fewer or
// more arguments than its selector has colons does not compile (a variadic handler's VarArgs
// is not counted). Rows that accept a message and do nothing use Inert, which takes any
// arguments.
//
// Message specifics on top of the convention: the receiver is word 0 and the selector word 1.
// A handler without a result leaves r0 (the receiver as it came) and r1 as they are. A
// structure larger than 4 bytes is returned in memory: such a method is sent through the
// struct-returning send, and the adapter writes the structure to the buffer in the thread's
// struct-return slot (nothing when the slot is 0); r0 stays. Its arguments are read where that
// send leaves them: r2, then the stack (r3 holds a copy of r2).
//
// An optional first parameter `MethodCall&` (or `Emulator&`) gives the handler the emulator and
// the CpuState: to allocate objects, send messages, read guest memory or change lr.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

// What a handler may take first: the emulator and the sending thread's CpuState.
struct MethodCall {
  Emulator& emulator;
  armv7re::CpuState* cpu;

  uint8_t* mem() const { return cpu->mem; }
  ObjcRuntime& runtime() const;
  // The result buffer of the struct-returning send in progress, or 0.
  uint32_t struct_return() const { return StructReturnSlot(); }
};

// The number of arguments a selector takes: its colons.
constexpr size_t SelectorArity(std::string_view selector) {
  size_t n = 0;
  for (char c : selector) n += c == ':';
  return n;
}

namespace host_method_detail {

struct MethodProvider {
  template <typename T>
  static constexpr bool kSupplies = std::is_same_v<T, MethodCall> || std::is_same_v<T, Emulator>;

  MethodCall call;
  template <typename T>
  T& Get() {
    if constexpr (std::is_same_v<T, MethodCall>)
      return call;
    else
      return call.emulator;
  }
};

template <auto F>
using Declared = guest_call_detail::DeclaredArgs<F, MethodProvider>;

// Reached only when a row does not match its handler: a call of a non-constexpr function in a
// consteval constructor is a compile error that names it.
inline void selector_colons_do_not_match_the_handler_arguments() {}

}  // namespace host_method_detail

// The HostMethodHandler form of a typed handler function.
template <auto F>
void AdaptHostMethod(Emulator& emulator, armv7re::CpuState* cpu) {
  using R = guest_call_detail::ResultOf<F>;
  static_assert(host_method_detail::Declared<F>::kFixed >= 2,
                "a handler takes at least the receiver and the selector");
  host_method_detail::MethodProvider provider{MethodCall{emulator, cpu}};
  const GuestArgWords words(cpu, guest_call_detail::kReturnsInMemory<R> ? 3 : 4);
  if constexpr (std::is_void_v<R>) {
    guest_call_detail::InvokeFromWords<F>(provider, words);
  } else {
    const R result = guest_call_detail::InvokeFromWords<F>(provider, words);
    guest_call_detail::WriteResult<R>(cpu, result, StructReturnSlot());
  }
}

// A handler together with the number of message arguments it declares, for checked rows.
struct TypedHostMethod {
  HostMethodHandler handler;
  size_t arguments;  // after the receiver and the selector; VarArgs and AnyArgs not counted
  bool any;          // ends in AnyArgs: accepts any number of arguments

  // The handler itself, for a single registration or a direct call.
  constexpr operator HostMethodHandler() const { return handler; }

  constexpr bool Accepts(std::string_view selector) const {
    const size_t colons = SelectorArity(selector);
    return any ? colons >= arguments : colons == arguments;
  }
};

// Whether the handler F fits a selector (compile-time check of a row, for tests as well).
template <auto F>
constexpr TypedHostMethod TypedMethodOf() {
  using D = host_method_detail::Declared<F>;
  return {&AdaptHostMethod<F>, D::kFixed - 2, D::kAny};
}
template <auto F>
inline constexpr TypedHostMethod HostMethod = TypedMethodOf<F>();
template <auto F>
constexpr bool HandlerFits(std::string_view selector) {
  return HostMethod<F>.Accepts(selector);
}

// The handler of messages that are accepted and do nothing: it answers 0 (nil, NO) and reads
// no argument. Inert rows name it, so that a trace can tell them from real behaviour.
inline uint32_t Inert(uint32_t /*self*/, uint32_t /*cmd*/, AnyArgs) { return 0; }
inline constexpr TypedHostMethod kInert = HostMethod<&Inert>;
// Whether a registered handler is the inert one.
inline bool IsInertHandler(HostMethodHandler handler) { return handler == kInert.handler; }

// The handler of messages that answer their receiver and read no argument (init, initializers
// whose arguments are not kept, copy of an immutable object).
inline uint32_t AnswerSelf(uint32_t self, uint32_t /*cmd*/, AnyArgs) { return self; }
inline constexpr TypedHostMethod kAnswerSelf = HostMethod<&AnswerSelf>;

// The handler of messages that answer 1 (YES) and read no argument: requests that always
// succeed, and queries whose answer is fixed at one.
inline uint32_t AnswerOne(uint32_t /*self*/, uint32_t /*cmd*/, AnyArgs) { return 1; }
inline constexpr TypedHostMethod kAnswerOne = HostMethod<&AnswerOne>;

// The side a row registers.
enum class MethodSide : uint8_t {
  kInstance,
  kClass,
  kClassAndInstance,  // class side first, then instance side
};

// The sides as the method tables of the frameworks name them.
inline constexpr MethodSide kClass = MethodSide::kClass;
inline constexpr MethodSide kInst = MethodSide::kInstance;

// A selector with its handler, checked at compile time, for tables that list selectors apart
// from their classes.
struct MethodEntry {
  std::string_view selector;
  HostMethodHandler handler;

  consteval MethodEntry(std::string_view sel, TypedHostMethod method)
      : selector(sel), handler(method.handler) {
    if (!method.Accepts(sel))
      host_method_detail::selector_colons_do_not_match_the_handler_arguments();
  }
};

struct HostMethodRow {
  std::string_view class_name;
  MethodSide side;
  std::string_view selector;
  HostMethodHandler handler;

  // A table row: the handler must declare as many arguments as the selector has colons.
  consteval HostMethodRow(std::string_view cls, MethodSide s, std::string_view sel,
                          TypedHostMethod method)
      : class_name(cls), side(s), selector(sel), handler(method.handler) {
    if (!method.Accepts(sel))
      host_method_detail::selector_colons_do_not_match_the_handler_arguments();
  }
  // A row made at run time from an entry already checked.
  constexpr HostMethodRow(std::string_view cls, MethodSide s, const MethodEntry& entry)
      : class_name(cls), side(s), selector(entry.selector), handler(entry.handler) {}
  // An inert row made at run time (Inert accepts any selector).
  static constexpr HostMethodRow InertRow(std::string_view cls, MethodSide s,
                                          std::string_view sel) {
    return HostMethodRow(cls, s, sel, kInert.handler);
  }

 private:
  constexpr HostMethodRow(std::string_view cls, MethodSide s, std::string_view sel,
                          HostMethodHandler h)
      : class_name(cls), side(s), selector(sel), handler(h) {}
};

// Registers every row in order (a later row for the same class, side and selector replaces an
// earlier one).
void RegisterHostMethods(ObjcRuntime& runtime, std::span<const HostMethodRow> rows);

}  // namespace emu2
