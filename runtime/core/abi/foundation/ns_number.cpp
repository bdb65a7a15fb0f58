// NSNumber and NSValue. A number is a 16-byte guest object {class, kind, payload low word,
// payload high word} (object_model.h) with kinds 1 boolean, 2 32-bit integer, 3 64-bit
// integer, 4 float, 5 double; it converts on the way out. Each creator makes a new object.
//
// Integer payloads hold the value as a 64-bit integer: the signed creators sign-extend (so a
// number made from -1 reads back -1 as a 64-bit value and as a double), the unsigned creators
// zero-extend. Narrow creators and accessors narrow to their C type, as the guest's compiler
// would. Float to integer conversion truncates toward zero and saturates (NaN gives 0).
//
// NSValue keeps nothing: valueWithBytes:objCType: makes a plain object.
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/core/abi/foundation/foundation_values.h"
#include "runtime/core/abi/objc/host_method.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/float_to_int.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace emu2 {

namespace {

using u32 = uint32_t;

enum NumberKind : u32 { kBool = 1, kInt32 = 2, kInt64 = 3, kFloat = 4, kDouble = 5 };
constexpr u32 kNumberObjectSize = 16;

u32 NewNumber(Emulator& e, NumberKind kind, uint64_t payload) {
  const u32 object = e.heap().Allocate(kNumberObjectSize);
  if (object == 0) return 0;
  uint8_t* mem = e.mem();
  StoreU32(mem, object, e.objc_runtime().GetOrCreateClass("NSNumber"));
  StoreU32(mem, object + 4, kind);
  StoreU32(mem, object + 8, static_cast<u32>(payload));
  StoreU32(mem, object + 12, static_cast<u32>(payload >> 32));
  return object;
}

struct Number {
  u32 kind = 0;
  uint64_t payload = 0;

  float AsFloat() const {
    float f;
    const u32 bits = static_cast<u32>(payload);
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double AsDouble() const {
    double d;
    std::memcpy(&d, &payload, sizeof d);
    return d;
  }
  bool IsReal() const { return kind == kFloat || kind == kDouble; }
  // The value as a double, whatever the kind.
  double Real() const {
    if (kind == kFloat) return AsFloat();
    if (kind == kDouble) return AsDouble();
    return static_cast<double>(static_cast<int64_t>(payload));
  }
};

Number ReadNumber(Emulator& e, u32 object) {
  if (object == 0 || !GuestRangeFits(object, kNumberObjectSize)) return {};
  const uint8_t* mem = e.mem();
  return {LoadU32(mem, object + 4),
          LoadU32(mem, object + 8) | (static_cast<uint64_t>(LoadU32(mem, object + 12)) << 32)};
}

// ---- Creators -------------------------------------------------------------------------------

u32 NumberWithBool(Emulator& e, u32, u32, bool value) { return NewNumber(e, kBool, value ? 1 : 0); }

template <typename T>
u32 NumberWithInteger(Emulator& e, u32, u32, T value) {
  // Sign- or zero-extended to 64 bits by T's own signedness.
  const uint64_t payload = std::numeric_limits<T>::is_signed
                               ? static_cast<uint64_t>(static_cast<int64_t>(value))
                               : static_cast<uint64_t>(value);
  return NewNumber(e, sizeof(T) > 4 ? kInt64 : kInt32, payload);
}

u32 NumberWithFloat(Emulator& e, u32, u32, float value) {
  u32 bits;
  std::memcpy(&bits, &value, sizeof bits);
  return NewNumber(e, kFloat, bits);
}
u32 NumberWithDouble(Emulator& e, u32, u32, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return NewNumber(e, kDouble, bits);
}

// ---- Accessors ------------------------------------------------------------------------------

bool BoolValue(Emulator& e, u32 self, u32) {
  const Number n = ReadNumber(e, self);
  return n.IsReal() ? n.Real() != 0.0 : n.payload != 0;
}

// The value as T: integer payloads narrowed, real values truncated toward zero and saturated.
template <typename T>
T IntegerValue(Emulator& e, u32 self, u32) {
  const Number n = ReadNumber(e, self);
  if (n.IsReal()) return SaturatingFloatToInt<T>(n.Real());
  return static_cast<T>(n.payload);
}

int64_t LongLongValue(Emulator& e, u32 self, u32) {
  const Number n = ReadNumber(e, self);
  if (!n.IsReal()) return static_cast<int64_t>(n.payload);
  const double v = n.Real();
  if (v != v) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

float FloatValue(Emulator& e, u32 self, u32) {
  const Number n = ReadNumber(e, self);
  return n.kind == kFloat ? n.AsFloat() : static_cast<float>(n.Real());
}
double DoubleValue(Emulator& e, u32 self, u32) { return ReadNumber(e, self).Real(); }

// Equal values, whatever the kinds: integers compare as integers, a real value against anything
// compares as doubles. A zero argument counts as the integer 0.
bool IsEqualToNumber(Emulator& e, u32 self, u32, u32 other) {
  const Number a = ReadNumber(e, self);
  const Number b = other == 0 ? Number{kInt32, 0} : ReadNumber(e, other);
  if (a.IsReal() || b.IsReal()) return a.Real() == b.Real();
  return a.payload == b.payload;
}

// ---- NSValue --------------------------------------------------------------------------------

u32 ValueWithBytes(Emulator& e, u32, u32, u32 /*bytes*/, u32 /*type*/) {
  return AllocInstanceOf(e, e.objc_runtime().GetOrCreateClass("NSValue"));
}

constexpr const char* kNum = "NSNumber";

constexpr HostMethodRow kNSNumberMethods[] = {
    {kNum, kClass, "numberWithBool:", HostMethod<&NumberWithBool>},
    {kNum, kClass, "numberWithChar:", HostMethod<&NumberWithInteger<int8_t>>},
    {kNum, kClass, "numberWithShort:", HostMethod<&NumberWithInteger<int16_t>>},
    {kNum, kClass, "numberWithInt:", HostMethod<&NumberWithInteger<int32_t>>},
    {kNum, kClass, "numberWithLong:", HostMethod<&NumberWithInteger<int32_t>>},
    {kNum, kClass, "numberWithUnsignedChar:", HostMethod<&NumberWithInteger<uint8_t>>},
    {kNum, kClass, "numberWithUnsignedShort:", HostMethod<&NumberWithInteger<uint16_t>>},
    {kNum, kClass, "numberWithUnsignedInt:", HostMethod<&NumberWithInteger<uint32_t>>},
    {kNum, kClass, "numberWithUnsignedLong:", HostMethod<&NumberWithInteger<uint32_t>>},
    {kNum, kClass, "numberWithInteger:", HostMethod<&NumberWithInteger<int32_t>>},
    {kNum, kClass, "numberWithUnsignedInteger:", HostMethod<&NumberWithInteger<uint32_t>>},
    {kNum, kClass, "numberWithLongLong:", HostMethod<&NumberWithInteger<int64_t>>},
    {kNum, kClass, "numberWithUnsignedLongLong:", HostMethod<&NumberWithInteger<uint64_t>>},
    {kNum, kClass, "numberWithFloat:", HostMethod<&NumberWithFloat>},
    {kNum, kClass, "numberWithDouble:", HostMethod<&NumberWithDouble>},
    {kNum, kInst, "boolValue", HostMethod<&BoolValue>},
    {kNum, kInst, "charValue", HostMethod<&IntegerValue<int8_t>>},
    {kNum, kInst, "shortValue", HostMethod<&IntegerValue<int16_t>>},
    {kNum, kInst, "intValue", HostMethod<&IntegerValue<int32_t>>},
    {kNum, kInst, "unsignedIntValue", HostMethod<&IntegerValue<uint32_t>>},
    {kNum, kInst, "integerValue", HostMethod<&IntegerValue<int32_t>>},
    {kNum, kInst, "unsignedIntegerValue", HostMethod<&IntegerValue<uint32_t>>},
    {kNum, kInst, "longLongValue", HostMethod<&LongLongValue>},
    {kNum, kInst, "floatValue", HostMethod<&FloatValue>},
    {kNum, kInst, "doubleValue", HostMethod<&DoubleValue>},
    {kNum, kInst, "isEqualToNumber:", HostMethod<&IsEqualToNumber>},
};

constexpr HostMethodRow kNSValueMethods[] = {
    {"NSValue", kClass, "valueWithBytes:objCType:", HostMethod<&ValueWithBytes>},
};

}  // namespace

void RegisterNSNumberHandlers(ObjcRuntime& runtime) {
  RegisterHostMethods(runtime, kNSNumberMethods);
  RegisterHostMethods(runtime, kNSValueMethods);
}

}  // namespace emu2
