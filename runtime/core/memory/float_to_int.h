// The one float-to-integer conversion of the runtime. It does what the guest CPU's VCVT does:
// rounds towards zero, saturates at the limits of the integer type, and turns NaN into 0. A
// plain C++ cast of a NaN or out-of-range value is undefined behaviour (and gives different
// results on x86 and ARM), so every float that becomes an integer goes through here.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace emu2 {

template <std::integral Int>
constexpr Int SaturatingFloatToInt(double v) {
  static_assert(sizeof(Int) <= 4, "guest integers are at most 32 bits wide");
  using Limits = std::numeric_limits<Int>;
  if (v != v) return 0;  // NaN
  if (v >= static_cast<double>(Limits::max())) return Limits::max();
  if (v <= static_cast<double>(Limits::min())) return Limits::min();
  return static_cast<Int>(v);  // in range: truncates towards zero
}

}  // namespace emu2
