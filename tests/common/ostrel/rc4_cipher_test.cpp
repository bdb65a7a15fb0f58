/*
 * Tests RC4Cipher against a plain RC4 written here. The cipher keys RC4 with the key followed by
 * the nonce, then discards as many keystream bytes as that joined key is long. Further tests check
 * a known vector and that splitting the input over several calls matches one call. They also check
 * that a second pass with the same key restores the plaintext, and that an empty key and nonce
 * together are fatal.
 */
#include "common/ostrel/rc4_cipher.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "common/ostrel/string.h"
#include "tests/common/ostrel/debugger_test_support.h"

namespace ostrel {
namespace {

using Bytes = std::vector<uint8_t>;

// Textbook RC4: the first n bytes of the keystream of key.
Bytes ReferenceKeystream(const std::string& key, size_t n) {
  // Key schedule: s starts as the identity, and each of 256 steps swaps s[k] with s[j]. j adds
  // s[k] and key byte k mod the key length, so the key passed in must be non-empty.
  uint8_t s[256];
  for (int k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
  int j = 0;
  for (int k = 0; k < 256; ++k) {
    j = (j + s[k] + static_cast<uint8_t>(key[k % key.size()])) & 0xFF;
    std::swap(s[k], s[j]);
  }
  Bytes out;
  int i = 0;
  j = 0;
  // Output stage: each byte moves i on by one, adds s[i] to j, swaps the two entries and emits s
  // at their sum mod 256.
  for (size_t k = 0; k < n; ++k) {
    i = (i + 1) & 0xFF;
    j = (j + s[i]) & 0xFF;
    std::swap(s[i], s[j]);
    out.push_back(s[(s[i] + s[j]) & 0xFF]);
  }
  return out;
}

// The keystream the cipher applies: what it makes of zero bytes.
Bytes CipherKeystream(RC4Cipher& cipher, size_t n) {
  // Ciphering zero bytes leaves just the keystream, which can then be compared byte for byte.
  Bytes zeros(n, 0);
  cipher.process(zeros.data(), static_cast<int32_t>(n));
  return zeros;
}

TEST(RC4CipherTest, KeystreamIsPlainRC4AfterDroppingKeyLengthBytes) {
  struct Case {
    std::string key;
    std::string nonce;
  } cases[] = {
      {"Key", ""},
      {"fhsd6f86f67rt8fw78fw789we78r9789wer6re", "nonce"},
      {"a", "b"},
      {"", "nonce-only"},
      {std::string(300, 'k'), ""},  // longer than the 256-byte schedule
  };
  for (const Case& c : cases) {
    const std::string full = c.key + c.nonce;
    RC4Cipher cipher(String(c.key.c_str()), String(c.nonce.c_str()));
    // Makes full.size() + 64 reference bytes and skips the first full.size(). For example, "Key"
    // skips 3 and the 300-byte key skips 300.
    const Bytes reference = ReferenceKeystream(full, full.size() + 64);
    const Bytes expected(reference.begin() + static_cast<long>(full.size()), reference.end());
    EXPECT_EQ(CipherKeystream(cipher, 64), expected) << c.key << "+" << c.nonce;
  }
}

TEST(RC4CipherTest, KnownKeystreamAfterTheDrop) {
  // The classic test vector "Key": EB 9F 77 81 B7 34 CA 72 A7 19 ...; the first three bytes
  // are dropped.
  RC4Cipher cipher(String("Key"), String(""));
  EXPECT_EQ(CipherKeystream(cipher, 7), (Bytes{0x81, 0xB7, 0x34, 0xCA, 0x72, 0xA7, 0x19}));
}

TEST(RC4CipherTest, SplitCallsEqualOneCallAndDecipheringRestores) {
  Bytes plain(1000);
  std::iota(plain.begin(), plain.end(), 0);

  RC4Cipher whole(String("server-key"), String("1234"));
  Bytes once = plain;
  whole.process(once.data(), static_cast<int32_t>(once.size()));
  EXPECT_NE(once, plain);

  RC4Cipher pieces(String("server-key"), String("1234"));
  Bytes split = plain;
  // Only the positive sizes move on: 1 + 7 + 256 + 3 + 733 = 1000.
  const int32_t sizes[] = {1, 0, 7, 256, 3, -5, 733};  // 0 and negative do nothing
  int32_t at = 0;
  for (int32_t n : sizes) {
    pieces.process(split.data() + at, n);
    if (n > 0) at += n;
  }
  ASSERT_EQ(at, 1000);
  EXPECT_EQ(split, once);

  // A fresh cipher with the same key and nonce starts the same keystream, so ciphering the output
  // again gives the plaintext back.
  RC4Cipher decipher(String("server-key"), String("1234"));
  decipher.process(once.data(), static_cast<int32_t>(once.size()));
  EXPECT_EQ(once, plain);
}

TEST(RC4CipherTest, EmptyKeyAndNonceAreRefused) {
  test::ScopedLogDirectory log;
  test::ScopedFatalThrow fatal;
  // ScopedFatalThrow makes the constructor's fatal error a catchable FatalError.
  EXPECT_THROW(RC4Cipher(String(""), String("")), test::FatalError);
}

}  // namespace
}  // namespace ostrel
