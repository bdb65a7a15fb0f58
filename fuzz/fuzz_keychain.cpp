// A keychain file of arbitrary bytes: reading never fails, and what it reads, written back and
// read again, gives the same items (names that could not be written are what the store refuses
// to hold, so they are left out of the round trip).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "runtime/core/abi/keychain/keychain_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<size_t> skipped;
  std::vector<emu2::KeychainItem> items = emu2::ParseKeychainText(text, &skipped);
  std::erase_if(items, [](const emu2::KeychainItem& item) {
    return !emu2::IsStorableKeychainName(item.service) ||
           !emu2::IsStorableKeychainName(item.account);
  });
  const std::vector<emu2::KeychainItem> again =
      emu2::ParseKeychainText(emu2::FormatKeychainText(items));
  if (again != items) std::abort();
  return 0;
}
