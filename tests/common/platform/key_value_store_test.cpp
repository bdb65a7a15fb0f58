#include "common/platform/key_value_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/abi/keychain/keychain_store.h"
#include "app/platform/keychain_key_value_store.h"
#include "app/platform/runtime_platform.h"
#include "tests/support/temp_dir.h"

namespace ostrel {
namespace {

using test_support::TempDir;

// Each store the platforms serve, over a fresh keychain file where it has one.
struct StoreCase {
  const char* name;
  std::function<std::unique_ptr<KeyValueStore>(emu2::KeychainStore&)> make;
};

class KeyValueStoreTest : public ::testing::TestWithParam<StoreCase> {
 protected:
  void SetUp() override { store_ = GetParam().make(keychain_); }

  TempDir dir_;
  emu2::KeychainStore keychain_{dir_.path() / "keychain.tsv"};
  std::unique_ptr<KeyValueStore> store_;
};

TEST_P(KeyValueStoreTest, SavesReplacesAndRemovesOneValuePerKey) {
  KeyValueStore& s = *store_;
  EXPECT_EQ(s.load("Music"), std::nullopt) << "never saved";
  EXPECT_FALSE(s.has("Music"));
  EXPECT_TRUE(s.remove("Music")) << "removing a key without a value";

  EXPECT_TRUE(s.save("Music", "1"));
  EXPECT_TRUE(s.save("Music", "0"));
  EXPECT_EQ(s.load("Music"), "0") << "the second value replaces the first";
  EXPECT_TRUE(s.save("Sfx", ""));
  EXPECT_TRUE(s.has("Sfx")) << "an empty value is a value";
  EXPECT_EQ(s.load("Sfx"), "");
  EXPECT_TRUE(s.save("High_PROD2", std::string("a\0b\xFF", 4)));
  EXPECT_EQ(s.load("High_PROD2"), std::string("a\0b\xFF", 4)) << "values are bytes";

  EXPECT_TRUE(s.remove("Music"));
  EXPECT_FALSE(s.has("Music"));
  EXPECT_TRUE(s.has("Sfx"));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, KeyValueStoreTest,
    ::testing::Values(
        StoreCase{"Memory",
                  [](emu2::KeychainStore&) { return std::make_unique<MemoryKeyValueStore>(); }},
        StoreCase{"Keychain",
                  [](emu2::KeychainStore& k) {
                    return std::make_unique<KeychainKeyValueStore>(k);
                  }}),
    [](const ::testing::TestParamInfo<StoreCase>& param) { return param.param.name; });

// The engine's values are items of the runtime's keychain, in its file, beside the guest's own
// items (other services) which they leave alone.
TEST(KeychainKeyValueStoreTest, SharesTheRuntimesKeychainFile) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "keychain.tsv";
  emu2::KeychainStore keychain(file);
  keychain.items().push_back({"guest.service", "Pass_PROD2", {'g'}});
  KeychainKeyValueStore store(keychain);
  EXPECT_EQ(store.load("Pass_PROD2"), std::nullopt) << "another service's item";
  ASSERT_TRUE(store.save("Pass_PROD2", "secret"));
  ASSERT_TRUE(store.save("appRated", "TRUE"));
  ASSERT_TRUE(store.remove("appRated"));

  emu2::KeychainStore reread(file);
  reread.ReadFile();
  EXPECT_EQ(reread.items(),
            (std::vector<emu2::KeychainItem>{{"guest.service", "Pass_PROD2", {'g'}},
                                             {"com.halvane", "Pass_PROD2", {'s', 'e', 'c', 'r',
                                                                            'e', 't'}}}));

  // A key the file cannot hold is refused and nothing is stored.
  EXPECT_FALSE(store.save("bad\tkey", "v"));
  EXPECT_FALSE(store.has("bad\tkey"));

  // The platform inside the runtime answers from the keychain it is given.
  RuntimePlatform runtime("/s", "/c", nullptr, &keychain);
  EXPECT_EQ(runtime.keyValueStore().load("Pass_PROD2"), "secret");
  RuntimePlatform without("/s", "/c", nullptr);
  EXPECT_FALSE(without.keyValueStore().has("Pass_PROD2")) << "the host's store in memory";
}

// A file that cannot be written: each change reports it and is undone, so the store keeps
// what the file holds and a failed save never loses the value it was replacing.
TEST(KeychainKeyValueStoreTest, AFailedWriteKeepsTheOldValue) {
  TempDir dir;
  const std::filesystem::path folder = dir.path() / "sandbox";
  std::filesystem::create_directories(folder);
  emu2::KeychainStore keychain(folder / "keychain.tsv");
  KeychainKeyValueStore store(keychain);
  ASSERT_TRUE(store.save("Music", "1"));
  std::filesystem::remove_all(folder);  // nowhere to write the file any more

  EXPECT_FALSE(store.save("Music", "0"));
  EXPECT_EQ(store.load("Music"), "1") << "replaced in place, restored on failure";
  EXPECT_FALSE(store.save("Sfx", "1"));
  EXPECT_FALSE(store.has("Sfx")) << "a new item the file does not hold";
  EXPECT_FALSE(store.remove("Music"));
  EXPECT_EQ(store.load("Music"), "1") << "a removal the file did not take";
}

}  // namespace
}  // namespace ostrel
