// RC4Cipher: the stream cipher of the game-server protocol payloads.
//
// RC4 as published, keyed with the key string followed directly by the nonce string, with one
// addition: right after the key schedule the generator runs once per key byte and that
// keystream is thrown away. Enciphering and deciphering are the same operation; each
// direction of a connection keeps its own cipher.
#pragma once

#include <cstdint>

namespace ostrel {

class String;

class RC4Cipher {
 public:
  // An empty key and nonce together are a fatal Debugger error.
  RC4Cipher(const String& key, const String& nonce);
  ~RC4Cipher();
  RC4Cipher(const RC4Cipher&) = delete;
  RC4Cipher& operator=(const RC4Cipher&) = delete;

  // Enciphers or deciphers length bytes in place; nothing for length 0 or less.
  void process(uint8_t* buffer, int32_t length);

 private:
  uint8_t nextKeystreamByte();

  int32_t i = 0;
  int32_t j = 0;
  uint8_t S[256];
};

}  // namespace ostrel
