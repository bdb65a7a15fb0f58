#include "runtime/core/abi/keychain/keychain_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/core/abi/libc/libc_system.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/imported_constants.h"
#include "tests/support/sandbox_guest.h"

namespace {

namespace fs = std::filesystem;
using emu2::KeychainItem;
using test_support::SandboxGuest;
using test_support::TempDir;
using u32 = uint32_t;
using namespace std::literals;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(KeychainFormat, Base64Vectors) {
  const struct {
    std::vector<uint8_t> bytes;
    std::string text;
  } cases[] = {
      {Bytes("1"), "MQ=="},   {{0xFF, 0xFE}, "//4="},      {{}, ""},
      {Bytes("ABC"), "QUJD"}, {Bytes("ABCD"), "QUJDRA=="}, {{0x00, 0x10, 0x83, 0xFF}, "ABCD/w=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(emu2::EncodeBase64(c.bytes.data(), c.bytes.size()), c.text);
    EXPECT_EQ(emu2::DecodeBase64(c.text), c.bytes) << c.text;
  }
  // Characters outside the alphabet are skipped; "=", CR and LF end the text.
  EXPECT_EQ(emu2::DecodeBase64("Q U*J\tD"), Bytes("ABC"));
  EXPECT_EQ(emu2::DecodeBase64("MQ==QUJD"), Bytes("1"));
  EXPECT_EQ(emu2::DecodeBase64("QUJD\rQUJD"), Bytes("ABC"));
}

TEST(KeychainFormat, LinesWrittenAndRead) {
  EXPECT_EQ(emu2::FormatKeychainText({{"com.halvane", "Music", Bytes("1")}, {"s", "empty", {}}}),
            "com.halvane\tMusic\tMQ==\ns\tempty\t\n");

  std::vector<size_t> skipped;
  const std::vector<KeychainItem> items = emu2::ParseKeychainText(
      "a\tb\tQUJD\r\n"     // CR before LF
      "only\tone tab\n"    // skipped
      "\n"                 // empty: ignored
      "s\tempty\t\n"       // empty data
      "x\ty\tQU\tJD\n"     // everything after the second TAB is base64
      "no tabs at all\n"   // skipped
      "last\tline\tMQ==",  // no final LF
      &skipped);
  const std::vector<KeychainItem> expected = {{"a", "b", Bytes("ABC")},
                                              {"s", "empty", {}},
                                              {"x", "y", Bytes("ABC")},
                                              {"last", "line", Bytes("1")}};
  EXPECT_EQ(items, expected);
  EXPECT_EQ(skipped, (std::vector<size_t>{2, 6}));
}

TEST(KeychainFormat, NamesThatWouldBreakALineAreNotStorable) {
  EXPECT_TRUE(emu2::IsStorableKeychainName("com.halvane"));
  EXPECT_TRUE(emu2::IsStorableKeychainName(""));
  for (const char* bad : {"a\tb", "a\nb", "a\rb", "\t"})
    EXPECT_FALSE(emu2::IsStorableKeychainName(bad)) << bad;
}

// The guest's side: CoreFoundation records made in guest memory, the imports called as the
// guest calls them.
class KeychainImports : public ::testing::Test {
 protected:
  explicit KeychainImports() { Start(); }

  void Start() {
    guest_.reset();
    guest_ = std::make_unique<SandboxGuest>(dir_.path());
    // The boot enters every imported constant by its marker and by its object's address; this
    // fixture makes objects for the three the store reads.
    emu2::Emulator& e = guest_->emulator();
    for (const u32 id : {2u, 3u, 5u}) {
      const u32 marker = emu2::kImportedConstantMarkerBase + id;
      const u32 object = guest_->Words({marker, 0});
      e.imported_constants().Insert(marker, id);
      e.imported_constants().Insert(object, id);
      constant_[id] = object;
    }
    emu2::LoadKeychainStore(e);
  }

  u32 String(std::string_view text) {
    return guest_->Words({0xCFCF0002u, static_cast<u32>(text.size()), guest_->Text(text), 0});
  }
  u32 Data(std::string_view bytes) {
    const u32 block = bytes.empty() ? 0 : guest_->Bytes(bytes.data(), bytes.size());
    return guest_->Words({emu2::kCFDataMarker, static_cast<u32>(bytes.size()), block});
  }
  // A dictionary {marker, count, keys, values}.
  u32 Dict(std::vector<std::pair<u32, u32>> entries) {
    std::vector<u32> keys, values;
    for (auto [k, v] : entries) {
      keys.push_back(k);
      values.push_back(v);
    }
    const u32 n = static_cast<u32>(entries.size());
    return guest_->Words(
        {0xCFCF0005u, n, guest_->Bytes(keys.data(), 4 * n), guest_->Bytes(values.data(), 4 * n)});
  }
  u32 Query(std::string_view service, std::string_view account) {
    return Dict({{constant_[3], String(service)}, {constant_[2], String(account)}});
  }
  u32 Attributes(std::string_view service, std::string_view account, std::string_view data) {
    return Dict({{constant_[3], String(service)},
                 {constant_[2], String(account)},
                 {constant_[5], Data(data)}});
  }

  int32_t Add(u32 attributes) { return guest_->CallSigned(emu2::SecItemAdd, {attributes, 0}); }
  int32_t Delete(u32 query) { return guest_->CallSigned(emu2::SecItemDelete, {query}); }
  // The data found, or the status when it is not 0.
  std::variant<int32_t, std::string> Copy(u32 query) {
    const u32 out = guest_->Words({0xDEADBEEF});
    const int32_t status = guest_->CallSigned(emu2::SecItemCopyMatching, {query, out});
    if (status != 0) return status;
    const u8* mem = guest_->mem();
    const u32 object = emu2::LoadU32(mem, out);
    EXPECT_EQ(emu2::LoadU32(mem, object), emu2::kCFDataMarker);
    const u32 length = emu2::LoadU32(mem, object + 4);
    const u32 bytes = emu2::LoadU32(mem, object + 8);
    return std::string(reinterpret_cast<const char*>(mem + bytes), length);
  }

  fs::path File() const { return dir_.path() / "keychain.tsv"; }

  using u8 = uint8_t;
  TempDir dir_;
  std::unique_ptr<SandboxGuest> guest_;
  u32 constant_[6] = {};
};

TEST_F(KeychainImports, AddReplaceCopyDelete) {
  EXPECT_EQ(Add(Attributes("com.halvane", "Music", "0")), 0);
  EXPECT_EQ(Add(Attributes("com.halvane", "Music", "1")), 0);
  EXPECT_EQ(Add(Attributes("com.halvane", "appRated", "\xFF\xFE")), 0);
  EXPECT_EQ(ReadFile(File()), "com.halvane\tMusic\tMQ==\ncom.halvane\tappRated\t//4=\n");
  EXPECT_EQ(Copy(Query("com.halvane", "Music")), (std::variant<int32_t, std::string>{"1"}));
  // Lengths count: a prefix or a longer name is another item.
  EXPECT_EQ(Copy(Query("com.halvane", "Musi")), (std::variant<int32_t, std::string>{-25300}));
  EXPECT_EQ(Copy(Query("com.halvanE", "Music")), (std::variant<int32_t, std::string>{-25300}));

  EXPECT_EQ(Delete(Query("com.halvane", "Music")), 0);
  EXPECT_EQ(Delete(Query("com.halvane", "Music")), -25300);
  EXPECT_EQ(ReadFile(File()), "com.halvane\tappRated\t//4=\n");
}

TEST_F(KeychainImports, MissingAttributes) {
  EXPECT_EQ(Copy(Dict({{constant_[2], String("Music")}})),
            (std::variant<int32_t, std::string>{-25300}));
  EXPECT_EQ(Delete(Dict({{constant_[3], String("s")}})), -25300);
  // Without value data nothing changes and nothing is written.
  EXPECT_EQ(Add(Query("com.halvane", "Music")), -50);
  EXPECT_FALSE(fs::exists(File()));
  // Unknown keys are ignored; a null or empty dictionary has nothing.
  EXPECT_EQ(Add(Dict({{0x1234, String("x")}})), -50);
  EXPECT_EQ(Add(0), -50);
}

TEST_F(KeychainImports, MarkerKeysWorkLikeConstantObjects) {
  const u32 attributes =
      Dict({{0xCFCF1003u, String("svc")}, {0xCFCF1002u, String("acct")}, {0xCFCF1005u, Data("v")}});
  EXPECT_EQ(Add(attributes), 0);
  EXPECT_EQ(Copy(Query("svc", "acct")), (std::variant<int32_t, std::string>{"v"}));
  EXPECT_EQ(Copy(Dict({{0xCFCF1003u, String("svc")}, {0xCFCF1002u, String("acct")}})),
            (std::variant<int32_t, std::string>{"v"}));
}

TEST_F(KeychainImports, EmptyDataRoundTrips) {
  EXPECT_EQ(Add(Attributes("s", "a", "")), 0);
  EXPECT_EQ(ReadFile(File()), "s\ta\t\n");
  Start();
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{""}));
}

TEST_F(KeychainImports, PersistsAcrossEmulators) {
  EXPECT_EQ(Add(Attributes("com.halvane", "Music", "1")), 0);
  EXPECT_EQ(Add(Attributes("com.halvane", "Sfx", "0")), 0);
  Start();  // a new Emulator on the same sandbox
  EXPECT_EQ(Copy(Query("com.halvane", "Music")), (std::variant<int32_t, std::string>{"1"}));
  EXPECT_EQ(Delete(Query("com.halvane", "Music")), 0);
  Start();
  EXPECT_EQ(Copy(Query("com.halvane", "Music")), (std::variant<int32_t, std::string>{-25300}));
  EXPECT_EQ(Copy(Query("com.halvane", "Sfx")), (std::variant<int32_t, std::string>{"0"}));
}

TEST_F(KeychainImports, SecondLoadDoesNotReread) {
  EXPECT_EQ(Add(Attributes("s", "a", "1")), 0);
  WriteFile(File(), "");
  emu2::LoadKeychainStore(guest_->emulator());
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{"1"}));
}

TEST_F(KeychainImports, NamesWithSeparatorsAreRefused) {
  EXPECT_EQ(Add(Attributes("s", "a", "1")), 0);
  const std::string before = ReadFile(File());
  for (const char* bad : {"x\ty", "x\ny", "x\ry"}) {
    EXPECT_EQ(Add(Attributes(bad, "a", "2")), -50) << bad;
    EXPECT_EQ(Add(Attributes("s", bad, "2")), -50) << bad;
  }
  EXPECT_EQ(ReadFile(File()), before);
  Start();
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{"1"}));
}

TEST_F(KeychainImports, MalformedLinesAreSkippedAndTheRestLoads) {
  WriteFile(File(), "s\ta\tMQ==\ngarbage\n\xFF\xFE\x00\x01\ns\tb\tQUJD\r\n"sv);
  Start();
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{"1"}));
  EXPECT_EQ(Copy(Query("s", "b")), (std::variant<int32_t, std::string>{"ABC"}));
}

TEST_F(KeychainImports, DataOutsideGuestMemoryIsAParameterError) {
  const u32 bad_data = guest_->Words({emu2::kCFDataMarker, 0x100, 0xFFFFFFF0u});
  EXPECT_EQ(
      Add(Dict(
          {{constant_[3], String("s")}, {constant_[2], String("a")}, {constant_[5], bad_data}})),
      -50);
  // A count that runs the key array past the end of guest memory reads nothing.
  EXPECT_EQ(Add(guest_->Words({0xCFCF0005u, 0x40000000u, 0xFFFFFF00u, 0xFFFFFF00u})), -50);
}

// When the temporary file cannot be made, the guest is told (errSecIO), the change is undone
// in memory too, and the file on disk stays as it was; a delete is refused the same way.
TEST_F(KeychainImports, UnopenableTemporaryFailsAndUndoesTheChange) {
  EXPECT_EQ(Add(Attributes("s", "a", "1")), 0);
  EXPECT_EQ(Add(Attributes("s", "b", "B")), 0);
  const std::string before = ReadFile(File());
  fs::create_directory(dir_.path() / "keychain.tsv.tmp");  // open for writing fails
  EXPECT_EQ(Add(Attributes("s", "a", "2")), emu2::kErrSecIO);  // replacing an item
  EXPECT_EQ(Add(Attributes("s", "c", "3")), emu2::kErrSecIO);  // adding one
  EXPECT_EQ(Delete(Query("s", "a")), emu2::kErrSecIO);
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{"1"}));
  EXPECT_EQ(Copy(Query("s", "b")), (std::variant<int32_t, std::string>{"B"}));
  EXPECT_EQ(Copy(Query("s", "c")), (std::variant<int32_t, std::string>{-25300}));
  EXPECT_EQ(ReadFile(File()), before);
  // The order of the items is kept too: once writes work again, the file is as before plus
  // the new change.
  fs::remove(dir_.path() / "keychain.tsv.tmp");
  EXPECT_EQ(Add(Attributes("s", "c", "3")), 0);
  EXPECT_EQ(ReadFile(File()), before + "s\tc\tMw==\n");
  Start();
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{"1"}));
}

// A write that fails (the file-size limit stands in for a full disk) leaves the previous file
// in place and no temporary file behind.
TEST_F(KeychainImports, FailingWriteNeverLosesTheOldFile) {
  EXPECT_EQ(Add(Attributes("s", "a", "1")), 0);
  const std::string before = ReadFile(File());

  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int32_t status = Add(Attributes("s", "big", std::string(4096, 'x')));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(status, emu2::kErrSecIO);  // the guest is told the item was not saved
  EXPECT_EQ(Copy(Query("s", "big")), (std::variant<int32_t, std::string>{-25300}));
  EXPECT_EQ(ReadFile(File()), before);
  EXPECT_FALSE(fs::exists(dir_.path() / "keychain.tsv.tmp"));
  Start();
  EXPECT_EQ(Copy(Query("s", "a")), (std::variant<int32_t, std::string>{"1"}));
  EXPECT_EQ(Copy(Query("s", "big")), (std::variant<int32_t, std::string>{-25300}));
}

TEST(KeychainStoreFlush, DirectFlushReportsFailure) {
  TempDir dir;
  emu2::KeychainStore store(dir.path() / "missing_dir" / "keychain.tsv");
  store.items().push_back({"s", "a", Bytes("1")});
  std::lock_guard lock(store.mutex());
  EXPECT_FALSE(store.Flush());
  emu2::KeychainStore ok(dir.path() / "keychain.tsv");
  ok.items().push_back({"s", "a", Bytes("1")});
  std::lock_guard lock2(ok.mutex());
  EXPECT_TRUE(ok.Flush());
  EXPECT_EQ(ReadFile(dir.path() / "keychain.tsv"), "s\ta\tMQ==\n");
}

}  // namespace
