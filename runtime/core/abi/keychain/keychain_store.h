// The keychain: the guest's generic-password items (service, account, data), answered from a
// host store that is written through to "keychain.tsv" in the sandbox root after every change.
//
// File format, one item per line: service TAB account TAB base64(data) LF. Service and account
// are written as they are, so the store refuses any that holds a TAB, a line feed or a carriage
// return (they could not be read back). Reading skips malformed lines with a warning and keeps
// the rest; a carriage return before the line feed is accepted.
//
// Every write goes to "keychain.tsv.tmp" and is checked (each write, the flush to the disk, the
// close); only when all of them succeeded does the temporary file replace the old one by
// rename, so a full disk or a failing write never loses the previous file. SecItemAdd and
// SecItemDelete answer success only once the file holds the change; when the write fails they
// undo the change in memory and answer errSecIO.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

class Emulator;

struct KeychainItem {
  std::string service;
  std::string account;
  std::vector<uint8_t> data;
  friend bool operator==(const KeychainItem&, const KeychainItem&) = default;
};

// Base64 with the standard alphabet and "=" padding.
std::string EncodeBase64(const uint8_t* bytes, size_t n);
// Characters up to the first "=", CR or LF; characters outside the alphabet are skipped; bits
// left over at the end are dropped.
std::vector<uint8_t> DecodeBase64(std::string_view text);

// Whether a service or account can be stored: it holds no TAB, LF or CR.
bool IsStorableKeychainName(std::string_view name);

// The items of a keychain file's text, in file order. Empty lines are ignored; a line without
// two TABs is skipped and its 1-based number added to `skipped_lines` when that is given.
std::vector<KeychainItem> ParseKeychainText(std::string_view text,
                                            std::vector<size_t>* skipped_lines = nullptr);
// The file text of the items.
std::string FormatKeychainText(const std::vector<KeychainItem>& items);

class KeychainStore {
 public:
  explicit KeychainStore(std::filesystem::path path) : path_(std::move(path)) {}

  // Reads the file; a missing or unreadable file leaves the store empty.
  void ReadFile();
  // Writes every item to the temporary file and renames it over the file. False (and an error
  // line) when any step failed; the old file is then untouched and the temporary file removed.
  // The caller holds mutex().
  bool Flush();

  const std::filesystem::path& path() const { return path_; }
  std::mutex& mutex() { return mutex_; }
  // The items; read and changed under mutex().
  std::vector<KeychainItem>& items() { return items_; }

  // The first item of the service and account, or null.
  KeychainItem* Find(std::string_view service, std::string_view account);

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  std::vector<KeychainItem> items_;
};

// The Emulator's keychain (in its framework-state tree): null until LoadKeychainStore ran.
KeychainStore* KeychainOf(Emulator& emulator);

// The set-up's keychain step: when the Emulator has no store yet, creates the sandbox root (or
// the relative "sandbox" when the root is empty) with its parents, makes the store for
// "keychain.tsv" there and reads the file. A second call does nothing.
void LoadKeychainStore(Emulator& emulator);

// A parsed keychain query: the three attributes the store knows.
struct KeychainQuery {
  std::optional<std::string> service;
  std::optional<std::string> account;
  std::optional<std::vector<uint8_t>> data;
};

// Reads a CoreFoundation dictionary object {marker, count, keys, values}: keys that are the
// imported kSecAttrService, kSecAttrAccount and kSecValueData constants (their objects'
// addresses or their markers) set the fields; everything else is ignored.
KeychainQuery ParseKeychainQuery(Emulator& emulator, uint32_t dictionary);

// Security status codes.
constexpr int32_t kErrSecSuccess = 0;
constexpr int32_t kErrSecItemNotFound = -25300;
constexpr int32_t kErrSecParam = -50;
// The change could not be written to the file (and was undone).
constexpr int32_t kErrSecIO = -36;

// The Security imports.
namespace security {
int32_t SecItemCopyMatching(ImportCall& call, uint32_t query, GuestPtr<uint32_t> result);
int32_t SecItemAdd(ImportCall& call, uint32_t attributes, GuestPtr<uint32_t> result);
int32_t SecItemDelete(ImportCall& call, uint32_t query);
}  // namespace security
inline constexpr HostFunctionType& SecItemCopyMatching =
    AdaptHostImport<&security::SecItemCopyMatching>;
inline constexpr HostFunctionType& SecItemAdd = AdaptHostImport<&security::SecItemAdd>;
inline constexpr HostFunctionType& SecItemDelete = AdaptHostImport<&security::SecItemDelete>;

}  // namespace emu2
