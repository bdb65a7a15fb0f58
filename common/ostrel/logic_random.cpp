/*
 * Xorshift step with shifts 13, 17, 5, reduced modulo max.
 */
#include "common/ostrel/logic_random.h"

#include "common/ostrel/arith32.h"

namespace ostrel {

int32_t LogicRandom::rand(int32_t max) {
  if (max <= 0) return 0;
  // Zero would stay zero forever, so -1 replaces it.
  int32_t s = m_seed == 0 ? -1 : m_seed;
  s ^= WrapShl(s, 13);
  s ^= s >> 17;  // arithmetic shift
  s ^= WrapShl(s, 5);
  m_seed = s;
  return static_cast<int32_t>(UnsignedAbs(s) % static_cast<uint32_t>(max));
}

}  // namespace ostrel
