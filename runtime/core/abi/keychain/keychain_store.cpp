/*
 * Keeps keychain items as (service, account, data) triples in a text file under the sandbox and
 * answers the guest's SecItemCopyMatching, SecItemAdd and SecItemDelete from them. The file holds
 * one tab-separated line per item, with the data in Base64. LoadKeychainStore makes the store for
 * an Emulator under a mutex and publishes it through an atomic pointer that KeychainOf reads. Each
 * Sec call takes the store's mutex, turns the guest's query dictionary into a KeychainQuery with
 * ParseKeychainQuery, and works on the in-memory list. Add and delete rewrite the whole file
 * through Flush and undo their change in memory when that fails.
 */
#include "runtime/core/abi/keychain/keychain_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "runtime/core/abi/framework_state.h"
#include "runtime/core/abi/libc/libc_system.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1, and each of the 64 alphabet characters maps to its
// index.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// Ids of the imported constants the store reads (imported_constants.h).
constexpr uint32_t kSecAttrAccountId = 2;
constexpr uint32_t kSecAttrServiceId = 3;
constexpr uint32_t kSecValueDataId = 5;

// Writes all of `text` to `fd`, retrying short writes and interruptions.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    // write may take fewer bytes than asked, and the rest goes on the next pass; EINTR retries the
    // same bytes, and any other error stops with errno left for the caller.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The text of a service or account value: a CoreFoundation string record (its length word
// counts), or any string object whose text pointer sits at +8 (NUL-terminated).
std::optional<std::string> ReadNameObject(const uint8_t* mem, uint32_t object) {
  if (object == 0) return std::nullopt;
  // A CF string record is told apart by its marker word; its text is exactly length bytes and
  // needs no NUL.
  if (LoadU32(mem, object) == kCFStringMarker) {
    const uint32_t length = LoadU32(mem, object + 4);
    const uint32_t text = LoadU32(mem, object + 8);
    // The text must lie wholly in guest memory; a null text pointer gives no value.
    if (text == 0 || !GuestRangeFits(text, length)) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(mem + text), length);
  }
  const std::optional<std::string_view> text = StringArgumentText(mem, object);
  if (!text) return std::nullopt;
  return std::string(*text);
}

// The bytes of a CoreFoundation data record {marker, length, bytes}; none when the bytes do
// not lie in guest memory.
std::optional<std::vector<uint8_t>> ReadDataObject(const uint8_t* mem, uint32_t object) {
  if (object == 0) return std::nullopt;
  const uint32_t length = LoadU32(mem, object + 4);
  const uint32_t bytes = LoadU32(mem, object + 8);
  // A zero length gives empty data even when the byte pointer is null.
  if (length == 0) return std::vector<uint8_t>{};
  if (bytes == 0 || !GuestRangeFits(bytes, length)) return std::nullopt;
  return std::vector<uint8_t>(mem + bytes, mem + bytes + length);
}

}  // namespace

std::string EncodeBase64(const uint8_t* bytes, size_t n) {
  std::string out;
  // Four characters for each started group of three bytes: 5 bytes reserve 8.
  out.reserve((n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    // Three bytes form a 24-bit value, cut into four 6-bit alphabet indices.
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte gives two characters and "==", as 0x4D gives "TQ=="; two leftover bytes give
  // three characters and "=".
  if (n - i == 1) {
    const uint32_t v = uint32_t{bytes[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (n - i == 2) {
    const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::vector<uint8_t> DecodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int pending = 0;
  for (const char c : text) {
    // Decoding stops at the first '=', CR or LF; any other character outside the alphabet is
    // skipped.
    if (c == '=' || c == '\r' || c == '\n') break;
    const int8_t v = kDecode[static_cast<uint8_t>(c)];
    if (v < 0) continue;
    // Bits build up six at a time; with eight or more pending, the top eight become a byte and
    // only the low leftover bits are kept. Example: "TQ" is 19 then 16, 12 bits, giving one byte
    // 0x4D and 4 zero bits that are dropped.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<uint8_t>(bits >> pending));
      bits &= (1u << pending) - 1;
    }
  }
  return out;
}

bool IsStorableKeychainName(std::string_view name) {
  // TAB separates fields and LF ends a line in the file; CR is refused along with them.
  return name.find_first_of("\t\n\r") == std::string_view::npos;
}

std::vector<KeychainItem> ParseKeychainText(std::string_view text,
                                            std::vector<size_t>* skipped_lines) {
  std::vector<KeychainItem> items;
  size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack its '\n'; then the whole rest is taken and text becomes empty.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Empty lines are skipped but still counted, so reported line numbers match the file.
    if (line.empty()) continue;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    // A line needs two TABs; everything after the second, TABs included, is Base64 text, and
    // DecodeBase64 skips characters outside the alphabet.
    if (tab2 == std::string_view::npos) {
      if (skipped_lines != nullptr) skipped_lines->push_back(line_number);
      continue;
    }
    KeychainItem item;
    item.service = std::string(line.substr(0, tab1));
    item.account = std::string(line.substr(tab1 + 1, tab2 - tab1 - 1));
    item.data = DecodeBase64(line.substr(tab2 + 1));
    items.push_back(std::move(item));
  }
  return items;
}

// Writes each item as service, TAB, account, TAB, Base64 data and LF, in list order, which
// ParseKeychainText reads back.
std::string FormatKeychainText(const std::vector<KeychainItem>& items) {
  std::string text;
  for (const KeychainItem& item : items) {
    text += item.service;
    text += '\t';
    text += item.account;
    text += '\t';
    text += EncodeBase64(item.data.data(), item.data.size());
    text += '\n';
  }
  return text;
}

void KeychainStore::ReadFile() {
  std::ifstream in(path_, std::ios::binary);
  // A missing or unreadable file leaves the list empty, as for a fresh sandbox.
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<size_t> skipped;
  items_ = ParseKeychainText(text, &skipped);
  for (const size_t line : skipped)
    spdlog::warn("[emu2] KeychainStore: {} line {} is malformed; skipped", path_.string(), line);
}

bool KeychainStore::Flush() {
  std::filesystem::path temporary = path_;
  // The new text goes to path + ".tmp" and is renamed over the file only after it is fully written
  // and synced, so a failure at any step leaves the old file whole.
  temporary += ".tmp";
  const std::string text = FormatKeychainText(items_);

  // 0600 gives owner read and write only; O_TRUNC discards a temporary left by an earlier failed
  // flush.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    spdlog::error("[emu2] KeychainStore: failed to open {} for write", temporary.string());
    return false;
  }
  // The first failing step and its errno are kept; close runs even after a failed write, and its
  // error is reported only when nothing failed before it.
  const char* failed = nullptr;
  int error_number = 0;
  if (!WriteAll(fd, text)) {
    failed = "write";
    error_number = errno;
  } else if (::fsync(fd) != 0) {
    failed = "fsync";
    error_number = errno;
  }
  if (::close(fd) != 0 && failed == nullptr) {
    failed = "close";
    error_number = errno;
  }
  if (failed != nullptr) {
    spdlog::error("[emu2] KeychainStore: {} of {} failed: {}; {} kept", failed, temporary.string(),
                  std::strerror(error_number), path_.string());
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path_, error);
  if (error) {
    spdlog::error("[emu2] KeychainStore: rename {} -> {} failed: {}", temporary.string(),
                  path_.string(), error.message());
    std::filesystem::remove(temporary, error);
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const std::filesystem::path directory = path_.has_parent_path() ? path_.parent_path() : ".";
  // A directory that cannot be opened or synced is not reported; the flush still counts as done.
  if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Linear search returning the first item whose service and account both match.
KeychainItem* KeychainStore::Find(std::string_view service, std::string_view account) {
  for (KeychainItem& item : items_)
    if (item.service == service && item.account == account) return &item;
  return nullptr;
}

KeychainStore* KeychainOf(Emulator& emulator) {
  // The acquire load pairs with the release store in LoadKeychainStore, so a non-null pointer
  // comes with a store whose file has already been read.
  return StateOf(emulator).keychain.store.load(std::memory_order_acquire);
}

void LoadKeychainStore(Emulator& emulator) {
  KeychainState& state = StateOf(emulator).keychain;
  std::lock_guard lock(state.load_mutex);
  // Under the load mutex a second call finds the owner set and returns, so the file is read once
  // per Emulator.
  if (state.owner) return;
  const std::filesystem::path directory =
      emulator.sandbox_root().empty() ? std::filesystem::path("sandbox") : emulator.sandbox_root();
  std::error_code ignored;
  // A failure here is ignored; ReadFile then finds no file and Flush reports its own error.
  std::filesystem::create_directories(directory, ignored);
  state.owner = std::make_unique<KeychainStore>(directory / "keychain.tsv");
  state.owner->ReadFile();
  state.store.store(state.owner.get(), std::memory_order_release);
}

KeychainQuery ParseKeychainQuery(Emulator& emulator, uint32_t dictionary) {
  KeychainQuery query;
  if (dictionary == 0) return query;
  const uint8_t* mem = emulator.mem();
  // The count sits at +4 and the addresses of the key and value arrays at +8 and +12, one 32-bit
  // word per entry.
  const uint32_t count = LoadU32(mem, dictionary + 4);
  const uint32_t keys = LoadU32(mem, dictionary + 8);
  const uint32_t values = LoadU32(mem, dictionary + 12);
  // count times 4 in 64 bits cannot overflow; both arrays must lie in guest memory, or the query
  // stays empty.
  const uint64_t bytes = uint64_t{count} * 4;
  if (count == 0 || keys == 0 || values == 0 || !GuestRangeFits(keys, bytes) ||
      !GuestRangeFits(values, bytes))
    return query;
  ImportedConstantIds& ids = emulator.imported_constants();
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t value = LoadU32(mem, values + 4 * k);
    // Each key is mapped through ids.Find; keys whose id is none of the three are ignored, and a
    // key given twice keeps its later value.
    switch (ids.Find(LoadU32(mem, keys + 4 * k))) {
      case kSecAttrServiceId:
        query.service = ReadNameObject(mem, value);
        break;
      case kSecAttrAccountId:
        query.account = ReadNameObject(mem, value);
        break;
      case kSecValueDataId:
        query.data = ReadDataObject(mem, value);
        break;
      default:
        break;
    }
  }
  return query;
}

namespace security {

int32_t SecItemCopyMatching(ImportCall& call, uint32_t query, GuestPtr<uint32_t> result) {
  Emulator& emulator = call.emulator();
  KeychainStore* store = KeychainOf(emulator);
  if (store == nullptr) return kErrSecItemNotFound;
  std::lock_guard lock(store->mutex());
  const KeychainQuery q = ParseKeychainQuery(emulator, query);
  // Service and account are both needed; any data in the query plays no part in the lookup.
  if (!q.service || !q.account) return kErrSecItemNotFound;
  const KeychainItem* item = store->Find(*q.service, *q.account);
  if (item == nullptr) return kErrSecItemNotFound;

  // The answer is a new data object {marker, length, bytes} (the heap hands out small blocks
  // zero-filled); 0 when the heap cannot hold the object and its bytes.
  uint8_t* mem = emulator.mem();
  GuestHeap& heap = emulator.heap();
  const auto length = static_cast<uint32_t>(item->data.size());
  uint32_t object = heap.Allocate(kCFObjectSize);
  // Empty data gets no byte block, its bytes word stays 0, and ReadDataObject reads that back as
  // empty data.
  const uint32_t bytes = object != 0 && length > 0 ? heap.Allocate(length) : 0;
  // When the bytes cannot be had, the object is freed and the answer is 0, with the status still
  // success.
  if (length > 0 && bytes == 0 && object != 0) {
    heap.Free(object);
    object = 0;
  }
  if (object != 0) {
    if (length > 0) std::memcpy(mem + bytes, item->data.data(), length);
    StoreU32(mem, object, kCFDataMarker);
    StoreU32(mem, object + 4, length);
    StoreU32(mem, object + 8, bytes);
  }
  if (result) StoreU32(mem, result.address(), object);
  return kErrSecSuccess;
}

int32_t SecItemAdd(ImportCall& call, uint32_t attributes, GuestPtr<uint32_t> /*result*/) {
  Emulator& emulator = call.emulator();
  KeychainStore* store = KeychainOf(emulator);
  if (store == nullptr) return kErrSecParam;
  std::lock_guard lock(store->mutex());
  KeychainQuery q = ParseKeychainQuery(emulator, attributes);
  // An add needs all three of service, account and data.
  if (!q.service || !q.account || !q.data) return kErrSecParam;
  // A name that would break its line of the file is refused rather than stored.
  if (!IsStorableKeychainName(*q.service) || !IsStorableKeychainName(*q.account)) {
    spdlog::warn(
        "[emu2] KeychainStore: refused an item whose service or account holds a TAB, "
        "LF or CR");
    return kErrSecParam;
  }
  // The guest is told the item is saved only once the file holds it: when the write fails,
  // the change is undone in memory too and the guest gets errSecIO.
  if (KeychainItem* item = store->Find(*q.service, *q.account)) {
    // std::exchange keeps the old data so it can be put back when the flush fails.
    std::vector<uint8_t> previous = std::exchange(item->data, std::move(*q.data));
    if (store->Flush()) return kErrSecSuccess;
    item->data = std::move(previous);
    return kErrSecIO;
  }
  // A new item goes at the end, so the file lists items in the order they were added.
  store->items().push_back({std::move(*q.service), std::move(*q.account), std::move(*q.data)});
  if (store->Flush()) return kErrSecSuccess;
  // The mutex stops any other push in between, so pop_back removes the item just added.
  store->items().pop_back();
  return kErrSecIO;
}

int32_t SecItemDelete(ImportCall& call, uint32_t query) {
  Emulator& emulator = call.emulator();
  KeychainStore* store = KeychainOf(emulator);
  if (store == nullptr) return kErrSecItemNotFound;
  std::lock_guard lock(store->mutex());
  const KeychainQuery q = ParseKeychainQuery(emulator, query);
  if (!q.service || !q.account) return kErrSecItemNotFound;
  std::vector<KeychainItem>& items = store->items();
  const auto it = std::find_if(items.begin(), items.end(), [&](const KeychainItem& item) {
    return item.service == *q.service && item.account == *q.account;
  });
  if (it == items.end()) return kErrSecItemNotFound;
  // Put back at its place when the file cannot be rewritten without it.
  const auto index = it - items.begin();
  KeychainItem removed = std::move(*it);
  items.erase(it);
  if (store->Flush()) return kErrSecSuccess;
  items.insert(items.begin() + index, std::move(removed));
  return kErrSecIO;
}

}  // namespace security

}  // namespace emu2
