// Guest-facing host functions written as typed C++ functions: the one place that reads their
// arguments from the guest's registers and stack and writes their results back. Objective-C
// handlers (abi/objc/host_method.h) and C imports (HostImport below) are both built on it.
//
// The guest's calling convention (32-bit ARM, soft-float): every argument is a sequence of
// 32-bit words, taken in order from r0, r1, r2, r3 and then the guest stack (word k of the
// stack at r13 + 4k).
//   - integers, enums, bool, GuestPtr<T> and other 4-byte values: one word; narrower integers
//     are the low bits of the word (bool: its low byte is non-zero);
//   - float: one word holding its bit pattern (floats never travel in VFP registers);
//   - 64-bit integers and double: two words, low word first, with no alignment padding (64-bit
//     values are 4-byte aligned in this ABI, so one may sit in r3 and the first stack word);
//   - structures (a point, a size, a rectangle, a range): as many words as they take, in
//     memory order, split between registers and stack the same way;
//   - VarArgs, as the last parameter: the words after the declared ones, for variadic
//     functions; AnyArgs, as the last parameter: whatever words follow, unread (the inert
//     handlers that accept any message).
// Results: 4-byte and narrower values, float (bit pattern) and structures of at most 4 bytes
// in r0; 64-bit integers and double in r0 (low word) and r1 (high word).
//
// A C import is written as
//
//   void GlViewport(int32_t x, int32_t y, int32_t width, int32_t height);
//   int32_t GlGetUniformLocation(ImportCall& call, uint32_t program, GuestPtr<const char> name);
//
// and HostImport<&GlViewport> is its host function (armv7re::HostFunction). The first
// parameter `ImportCall&` is optional. The adapter stores r0..r3 into the CpuState before the
// call, so what the function calls (or a halt) sees the arguments there. An import without a
// result answers 0 in r0; r1 comes back as it came unless the result is 64 bits wide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/cpu_state.h"

namespace emu2 {

class Emulator;

// The 32-bit argument words of a call in a CpuState: word 0 is r0, then r1, r2, r3 and the
// stack. A struct-returning message send ends its registers at r2 (3 register words).
class GuestArgWords {
 public:
  GuestArgWords(const armv7re::CpuState* cpu, uint32_t register_words)
      : cpu_(cpu), register_words_(register_words) {}

  uint32_t operator[](uint32_t index) const {
    if (index < register_words_) return cpu_->r[index];
    return LoadU32(cpu_->mem, cpu_->r[13] + 4u * (index - register_words_));
  }

 private:
  const armv7re::CpuState* cpu_;
  uint32_t register_words_;
};

// The words of a variadic function after its declared arguments: Word(0) is the first of them.
class VarArgs {
 public:
  VarArgs(GuestArgWords words, uint32_t first) : words_(words), first_(first) {}
  uint32_t Word(uint64_t k) const { return words_[static_cast<uint32_t>(first_ + k)]; }

 private:
  GuestArgWords words_;
  uint32_t first_;
};

// The last parameter of a function that accepts any arguments and reads none of them.
struct AnyArgs {};

// What an import may take first: the calling thread's CpuState and the Emulator.
struct ImportCall {
  armv7re::CpuState* cpu;

  uint8_t* mem() const { return cpu->mem; }
  Emulator& emulator() const;
};

namespace guest_call_detail {

template <typename T>
using Bare = std::remove_cvref_t<T>;

template <typename T>
constexpr bool kIsScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <typename T>
constexpr bool kIsRest = std::is_same_v<T, VarArgs> || std::is_same_v<T, AnyArgs>;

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
  if constexpr (kIsRest<T>) {
    return 0;
  } else {
    static_assert(std::is_trivially_copyable_v<T>, "guest arguments are plain guest values");
    return static_cast<uint32_t>((sizeof(T) + 3) / 4);
  }
}

template <typename T>
T Decode(const GuestArgWords& words, uint32_t index) {
  if constexpr (std::is_same_v<T, VarArgs>) {
    return VarArgs(words, index);
  } else if constexpr (std::is_same_v<T, AnyArgs>) {
    return AnyArgs{};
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

// Writes a result to r0 (and r1 for 64-bit values). A structure returned in memory goes to
// `struct_buffer` instead (nothing when it is 0).
template <typename R>
void WriteResult(armv7re::CpuState* cpu, const R& value, uint32_t struct_buffer) {
  if constexpr (std::is_same_v<R, bool>) {
    cpu->r[0] = value ? 1u : 0u;
  } else if constexpr (kIsScalar<R> && sizeof(R) <= 4 && !std::is_floating_point_v<R>) {
    // Narrow results are extended by their own signedness, as the guest's callers expect.
    if constexpr (std::is_enum_v<R>)
      cpu->r[0] = static_cast<uint32_t>(static_cast<std::underlying_type_t<R>>(value));
    else
      cpu->r[0] = static_cast<uint32_t>(value);
  } else if constexpr (kReturnsInMemory<R>) {
    static_assert(std::is_trivially_copyable_v<R>, "results are plain guest values");
    if (struct_buffer != 0 && GuestRangeFits(struct_buffer, sizeof(R)))
      std::memcpy(cpu->mem + struct_buffer, &value, sizeof(R));
  } else {
    static_assert(std::is_trivially_copyable_v<R> && sizeof(R) <= 8,
                  "results are plain guest values");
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

template <auto F>
using ParamsOf = typename FnTraits<decltype(F)>::Params;
template <auto F>
using ResultOf = typename FnTraits<decltype(F)>::Result;

// Whether the function's first parameter is a context that `Provider` supplies (ImportCall&,
// MethodCall&, Emulator&) rather than an argument word.
template <typename Params, typename Provider>
constexpr size_t ContextCount() {
  if constexpr (std::tuple_size_v<Params> == 0) {
    return 0;
  } else {
    using First = std::tuple_element_t<0, Params>;
    if constexpr (std::is_lvalue_reference_v<First>)
      return Provider::template kSupplies<Bare<First>> ? 1 : 0;
    else
      return 0;
  }
}

template <typename Params, size_t kFirst, size_t... I>
constexpr auto WordIndices(std::index_sequence<I...>) {
  std::array<uint32_t, sizeof...(I)> at{};
  [[maybe_unused]] uint32_t next = 0;
  ((at[I] = next, next += WordsOf<Bare<std::tuple_element_t<kFirst + I, Params>>>()), ...);
  return at;
}

// Calls F with its context from `provider` and its arguments decoded from `words`; returns
// F's result (void for void).
template <auto F, typename Provider, size_t... I>
ResultOf<F> Invoke(Provider& provider, const GuestArgWords& words, std::index_sequence<I...>) {
  using Params = ParamsOf<F>;
  constexpr size_t kContext = ContextCount<Params, Provider>();
  constexpr auto kAt = WordIndices<Params, kContext>(std::index_sequence<I...>{});
  if constexpr (kContext == 0) {
    return F(Decode<Bare<std::tuple_element_t<I, Params>>>(words, kAt[I])...);
  } else {
    using First = Bare<std::tuple_element_t<0, Params>>;
    return F(provider.template Get<First>(),
             Decode<Bare<std::tuple_element_t<kContext + I, Params>>>(words, kAt[I])...);
  }
}

template <auto F, typename Provider>
constexpr size_t kWordParamCount = std::tuple_size_v<ParamsOf<F>> -
                                   ContextCount<ParamsOf<F>, Provider>();

template <auto F, typename Provider>
ResultOf<F> InvokeFromWords(Provider& provider, const GuestArgWords& words) {
  return Invoke<F>(provider, words, std::make_index_sequence<kWordParamCount<F, Provider>>{});
}

// The arguments a function declares, counted as the caller writes them (a structure is one
// argument), and whether its last parameter takes the rest.
template <auto F, typename Provider>
struct DeclaredArgs {
  using Params = ParamsOf<F>;
  static constexpr size_t kContext = ContextCount<Params, Provider>();
  static constexpr size_t kAll = std::tuple_size_v<Params> - kContext;
  static constexpr bool kVariadic =
      kAll != 0 && std::is_same_v<Bare<std::tuple_element_t<kContext + kAll - 1, Params>>, VarArgs>;
  static constexpr bool kAny =
      kAll != 0 && std::is_same_v<Bare<std::tuple_element_t<kContext + kAll - 1, Params>>, AnyArgs>;
  static constexpr size_t kFixed = kAll - ((kVariadic || kAny) ? 1 : 0);
};

struct ImportProvider {
  template <typename T>
  static constexpr bool kSupplies = std::is_same_v<T, ImportCall>;

  ImportCall call;
  template <typename T>
  ImportCall& Get() {
    return call;
  }
};

}  // namespace guest_call_detail

// The host function of a typed import.
template <auto F>
uint64_t AdaptHostImport(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu) {
  using R = guest_call_detail::ResultOf<F>;
  static_assert(!guest_call_detail::kReturnsInMemory<R>,
                "an import returns at most 8 bytes, in r0 and r1");
  armv7re::StoreArgumentRegisters(cpu, r0r1, r2r3);
  guest_call_detail::ImportProvider provider{ImportCall{cpu}};
  const GuestArgWords words(cpu, 4);
  if constexpr (std::is_void_v<R>) {
    guest_call_detail::InvokeFromWords<F>(provider, words);
    cpu->r[0] = 0;
  } else {
    const R result = guest_call_detail::InvokeFromWords<F>(provider, words);
    guest_call_detail::WriteResult<R>(cpu, result, 0);
  }
  if constexpr (std::is_void_v<R>) {
    cpu->r[1] = armv7re::Hi(r0r1);
  } else if constexpr (sizeof(R) <= 4) {
    cpu->r[1] = armv7re::Hi(r0r1);
  }
  return armv7re::Pack(cpu->r[0], cpu->r[1]);
}

template <auto F>
inline constexpr armv7re::HostFunction HostImport = &AdaptHostImport<F>;

// The host-function type, for naming an import's host function: an exported name bound as
//   inline constexpr HostFunctionType& StdStringReset = AdaptHostImport<&libc::StringReset>;
// is called, and has its address taken, like a function.
using HostFunctionType = uint64_t(uint64_t r0r1, uint64_t r2r3, armv7re::CpuState* cpu);

// How many arguments an import declares (ImportCall& aside; VarArgs and AnyArgs not counted).
template <auto F>
inline constexpr size_t kImportArgCount =
    guest_call_detail::DeclaredArgs<F, guest_call_detail::ImportProvider>::kFixed;

}  // namespace emu2
