#include "common/ostrel/rc4_cipher.h"

#include <algorithm>
#include <utility>

#include "common/ostrel/debugger.h"
#include "common/ostrel/string.h"

namespace ostrel {

RC4Cipher::RC4Cipher(const String& key, const String& nonce) {
  const String combined = key + nonce;
  // The key length is the character count, as the server computes it; for ASCII keys it is
  // the byte count. It never exceeds the byte count, so K[n mod L] stays inside the text.
  const int32_t L = std::min(key.length() + nonce.length(), combined.getByteLength());
  if (L <= 0) Debugger::error("RC4Cipher: empty key");
  const uint8_t* K = reinterpret_cast<const uint8_t*>(combined.c_str());

  for (int n = 0; n < 256; ++n) S[n] = static_cast<uint8_t>(n);
  j = 0;
  for (i = 0; i < 256; ++i) {
    j = (j + S[i] + K[i % L]) & 0xFF;
    std::swap(S[i], S[j]);
  }
  i = 0;
  j = 0;
  for (int32_t n = 0; n < L; ++n) nextKeystreamByte();
}

RC4Cipher::~RC4Cipher() {
  i = 0;
  j = 0;
}

uint8_t RC4Cipher::nextKeystreamByte() {
  i = (i + 1) & 0xFF;
  j = (j + S[i]) & 0xFF;
  std::swap(S[i], S[j]);
  return S[(S[i] + S[j]) & 0xFF];
}

void RC4Cipher::process(uint8_t* buffer, int32_t length) {
  for (int32_t n = 0; n < length; ++n) buffer[n] ^= nextKeystreamByte();
}

}  // namespace ostrel
