// Host method handlers written as typed C++ functions, and their registration from tables.
//
// A handler declares the message as the method does: the receiver, the selector, then the
// arguments in order; it returns the method's result.
//
//   u32 StringWithUTF8String(MethodCall& call, u32 self, u32 cmd, u32 bytes);
//   float FloatValue(Emulator& emulator, u32 self, u32 cmd);
//   void SetFrame(u32 self, u32 cmd, GuestRect frame);
//   GuestRect Bounds(u32 self, u32 cmd);                       // a struct-returning method
//   u32 StringWithFormat(MethodCall& call, u32 self, u32 cmd, u32 format, VarArgs rest);
//
// HostMethod<&Fn> is the HostMethodHandler that reads those parameters from the CpuState and
// writes the result back. A class family's file opens with its table of rows,
//
//   constexpr HostMethodRow kNSStringMethods[] = {
//       {"NSString", MethodSide::kClass, "stringWithUTF8String:",
//       HostMethod<&StringWithUTF8String>},
//       ...
//   };
//
// and registers it with one RegisterHostMethods call.
//
// The guest's calling convention (32-bit ARM, soft-float): every argument is a sequence of
// 32-bit words, taken in order from r0, r1, r2, r3 and then the guest stack (word k of the
// stack at r13 + 4k). The receiver is word 0 and the selector word 1.
//   - integers, enums, bool, guest addresses and other 4-byte values: one word; narrower
//     integers are the low bits of the word (bool: its low byte is non-zero);
//   - float: one word holding its bit pattern (floats never travel in VFP registers);
//   - 64-bit integers and double: two words, low word first, with no alignment padding (64-bit
//     values are 4-byte aligned in this ABI, so one may sit in r3 and the first stack word);
//   - structures (a point, a size, a rectangle, a range): as many words as they take, in
//     memory order, split between registers and stack the same way;
//   - VarArgs, as the last parameter: the words after the declared ones, for variadic methods.
// Results:
//   - void: r0 (the receiver as it came) and r1 stay;
//   - 4-byte and narrower values, float (bit pattern) and structures of at most 4 bytes: r0;
//   - 64-bit integers and double: r0 (low word) and r1 (high word);
//   - structures larger than 4 bytes are returned in memory: such a method is sent through the
//     struct-returning send, and the adapter writes the structure to the buffer in the
//     thread's struct-return slot (nothing when the slot is 0); r0 stays. Its arguments are
//     read where that send leaves them: r2, then the stack (r3 holds a copy of r2).
//
// An optional first parameter `MethodCall&` (or `Emulator&`) gives the handler the emulator and
// the CpuState: to allocate objects, send messages, read guest memory or change lr.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/objc/objc_runtime.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/cpu_state.h"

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

// The 32-bit argument words of the message in a CpuState: word 0 is r0 (the receiver), then
// r1, r2, r3 and the stack. In the struct-returning layout the registers end at r2 and the
// stack follows.
class MessageWords {
 public:
  MessageWords(const armv7re::CpuState* cpu, bool struct_layout)
      : cpu_(cpu), register_words_(struct_layout ? 3 : 4) {}

  uint32_t operator[](uint32_t index) const {
    if (index < register_words_) return cpu_->r[index];
    const uint32_t address = cpu_->r[13] + 4u * (index - register_words_);
    // A word that would run past the end of the address space reads as 0.
    return LoadU32OrZero(cpu_->mem, address);
  }

 private:
  const armv7re::CpuState* cpu_;
  uint32_t register_words_;
};

// The words of a variadic method after its declared arguments: Word(0) is the first of them.
class VarArgs {
 public:
  VarArgs(MessageWords words, uint32_t first) : words_(words), first_(first) {}
  uint32_t Word(uint64_t k) const { return words_[static_cast<uint32_t>(first_ + k)]; }
  uint64_t Word64(uint64_t k) const { return uint64_t{Word(k)} | (uint64_t{Word(k + 1)} << 32); }
  // The message word index of Word(0).
  uint32_t first() const { return first_; }

 private:
  MessageWords words_;
  uint32_t first_;
};

namespace host_method_detail {

template <typename T>
using Bare = std::remove_cvref_t<T>;

template <typename T>
constexpr bool kIsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Structures that the guest returns in memory.
template <typename T>
constexpr bool ReturnsInMemory() {
  if constexpr (std::is_class_v<T>)
    return sizeof(T) > 4;
  else
    return false;
}
template <typename T>
constexpr bool kReturnsInMemory = ReturnsInMemory<T>();

template <typename T>
constexpr uint32_t WordsOf() {
  if constexpr (std::is_same_v<T, VarArgs>) {
    return 0;
  } else {
    static_assert(std::is_trivially_copyable_v<T>, "handler arguments are plain guest values");
    return static_cast<uint32_t>((sizeof(T) + 3) / 4);
  }
}

template <typename T>
T Decode(const MessageWords& words, uint32_t index) {
  if constexpr (std::is_same_v<T, VarArgs>) {
    return VarArgs(words, index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return (words[index] & 0xFFu) != 0;
  } else if constexpr (kIsScalar<T> && sizeof(T) <= 4 && !std::is_floating_point_v<T>) {
    // Integers and enums narrower than a word are its low bits.
    using U = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
    return static_cast<T>(static_cast<typename U::type>(words[index]));
  } else {
    constexpr uint32_t n = WordsOf<T>();
    uint32_t buffer[n];
    for (uint32_t i = 0; i < n; ++i) buffer[i] = words[index + i];
    T value;
    std::memcpy(&value, buffer, sizeof(T));
    return value;
  }
}

template <typename R>
void WriteResult(armv7re::CpuState* cpu, const R& value) {
  if constexpr (std::is_same_v<R, bool>) {
    cpu->r[0] = value ? 1u : 0u;
  } else if constexpr (kIsScalar<R> && sizeof(R) <= 4 && !std::is_floating_point_v<R>) {
    // Narrow results are extended by their own signedness, as the guest's callers expect.
    if constexpr (std::is_enum_v<R>)
      cpu->r[0] = static_cast<uint32_t>(static_cast<std::underlying_type_t<R>>(value));
    else
      cpu->r[0] = static_cast<uint32_t>(value);
  } else if constexpr (kReturnsInMemory<R>) {
    const uint32_t buffer = StructReturnSlot();
    if (buffer != 0 && GuestRangeFits(buffer, sizeof(R)))
      std::memcpy(cpu->mem + buffer, &value, sizeof(R));
  } else {
    static_assert(std::is_trivially_copyable_v<R> && sizeof(R) <= 8,
                  "handler results are plain guest values");
    uint32_t words[2] = {0, 0};
    std::memcpy(words, &value, sizeof(R));
    cpu->r[0] = words[0];
    if constexpr (sizeof(R) > 4) cpu->r[1] = words[1];
  }
}

template <typename F>
struct FnTraits;
template <typename R, typename... A>
struct FnTraits<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};
template <typename R, typename... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};

// How many leading parameters are context (MethodCall& or Emulator&) rather than words.
template <typename Params>
constexpr size_t ContextCount() {
  if constexpr (std::tuple_size_v<Params> == 0) {
    return 0;
  } else {
    using First = Bare<std::tuple_element_t<0, Params>>;
    return (std::is_same_v<First, MethodCall> || std::is_same_v<First, Emulator>) ? 1 : 0;
  }
}

template <typename Params, size_t kFirst, size_t... I>
constexpr auto WordIndices(std::index_sequence<I...>) {
  std::array<uint32_t, sizeof...(I)> at{};
  uint32_t next = 0;
  ((at[I] = next, next += WordsOf<Bare<std::tuple_element_t<kFirst + I, Params>>>()), ...);
  return at;
}

template <auto F, size_t... I>
void Invoke(Emulator& emulator, armv7re::CpuState* cpu, std::index_sequence<I...>) {
  using Traits = FnTraits<decltype(F)>;
  using Params = typename Traits::Params;
  using R = typename Traits::Result;
  constexpr size_t kContext = ContextCount<Params>();
  static_assert(sizeof...(I) >= 2, "a handler takes at least the receiver and the selector");
  constexpr auto kAt = WordIndices<Params, kContext>(std::index_sequence<I...>{});
  const MessageWords words(cpu, kReturnsInMemory<R>);
  MethodCall call{emulator, cpu};
  auto run = [&](auto&... context) {
    if constexpr (std::is_void_v<R>) {
      F(context..., Decode<Bare<std::tuple_element_t<kContext + I, Params>>>(words, kAt[I])...);
    } else {
      const R result =
          F(context..., Decode<Bare<std::tuple_element_t<kContext + I, Params>>>(words, kAt[I])...);
      WriteResult<R>(cpu, result);
    }
  };
  if constexpr (kContext == 0)
    run();
  else if constexpr (std::is_same_v<Bare<std::tuple_element_t<0, Params>>, MethodCall>)
    run(call);
  else
    run(emulator);
}

}  // namespace host_method_detail

// The HostMethodHandler form of a typed handler function.
template <auto F>
void AdaptHostMethod(Emulator& emulator, armv7re::CpuState* cpu) {
  using Params = typename host_method_detail::FnTraits<decltype(F)>::Params;
  constexpr size_t kContext = host_method_detail::ContextCount<Params>();
  host_method_detail::Invoke<F>(emulator, cpu,
                                std::make_index_sequence<std::tuple_size_v<Params> - kContext>{});
}
template <auto F>
inline constexpr HostMethodHandler HostMethod = &AdaptHostMethod<F>;

// The handler of messages that do nothing and answer 0 (nil, NO); any arguments after the
// selector are ignored. Shared by every family that has such rows.
inline uint32_t AnswerZero(uint32_t /*self*/, uint32_t /*cmd*/) { return 0; }

// The side a row registers.
enum class MethodSide : uint8_t {
  kInstance,
  kClass,
  kClassAndInstance,  // class side first, then instance side
};

struct HostMethodRow {
  std::string_view class_name;
  MethodSide side;
  std::string_view selector;
  HostMethodHandler handler;
};

// Registers every row in order (a later row for the same class, side and selector replaces an
// earlier one).
void RegisterHostMethods(ObjcRuntime& runtime, std::span<const HostMethodRow> rows);

}  // namespace emu2
