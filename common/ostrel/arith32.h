// 32-bit integer arithmetic as the guest CPU performs it.
//
// The simulation, the wire format and the checksums must produce the same bits as the game
// server, so every operation that may overflow wraps modulo 2^32. The engine is compiled with
// -fwrapv, but these helpers do the work in unsigned arithmetic so that they are correct
// without it, and they never depend on the width of `long`.
//
// Float-to-int conversions that can see NaN or out-of-range values go through
// `FloatToInt32Saturated` / `FloatToUint32Saturated`, which behave like the guest's VCVT
// instructions: round towards zero, saturate at the type's limits, NaN gives 0. A plain C++
// cast of such a value is undefined behaviour and gives different results on x86 and ARM.
#pragma once

#include <cmath>
#include <cstdint>

namespace ostrel {

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// Left shift of the 32-bit pattern (shift 0-31), no matter the sign.
inline int32_t WrapShl(int32_t a, int shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << shift);
}

// Magnitude of a 32-bit value as unsigned; the most negative int gives 0x80000000.
inline uint32_t UnsignedAbs(int32_t v) {
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

// Division truncating towards zero. The only quotient that does not fit, the most negative
// int divided by -1, wraps to the most negative int (the guest's SDIV result) instead of
// trapping as it does on x86. A zero divisor gives 0, as SDIV does.
inline int32_t WrapDiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return WrapNeg(a);
  return a / b;
}

inline int32_t FloatToInt32Saturated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);  // in range: truncates towards zero
}

inline uint32_t FloatToUint32Saturated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  if (v <= 0.0) return 0;
  return static_cast<uint32_t>(v);
}

}  // namespace ostrel
