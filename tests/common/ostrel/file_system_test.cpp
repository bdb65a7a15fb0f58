/*
 * Tests DataFile's whole-file reading, buffer growth and descrambling, and FileSystem's platform
 * roots, relative-name checks and path joining. The FileSystem tests depend on the platform roots
 * a test installs: ContentFolder provides them, and ScopedPlatform swaps in a HostPlatform for one
 * scope.
 */
#include "common/ostrel/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ostrel/data_file.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/support/content_folder.h"

namespace ostrel {
namespace {

TEST(DataFileTest, ReadsWholeFilesInChunksAndGrowsByDoubling) {
  test::ScopedTempDir dir;
  struct Case {
    size_t size;
    int32_t capacity;
  };
  // 3,000 bytes grow the array to 1,024, 2,048, then 4,096 bytes.
  const Case cases[] = {{0, 0}, {1, 1}, {1024, 1024}, {3000, 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes(c.size, '\0');
    // Byte values i*7 vary across the file, so a shifted or repeated chunk would not compare
    // equal.
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7);
    test::writeFile(dir.path() / "f.bin", bytes);
    DataFile file(dir.str("f.bin").c_str());
    EXPECT_TRUE(file.isLoaded());
    ASSERT_EQ(file.size(), static_cast<int32_t>(c.size));
    // Capacity is exactly the size for 0, 1 and 1,024 bytes, and the next doubling step beyond it
    // for 3,000.
    EXPECT_EQ(file.capacity(), c.capacity);
    std::string read;
    while (!file.atEnd()) read.push_back(static_cast<char>(file.readByte()));
    EXPECT_EQ(read, bytes);
    // Past the end: 0, and the position still advances.
    EXPECT_EQ(file.readByte(), 0);
    // A past-the-end read still moves the position, to size + 1.
    EXPECT_EQ(file.getReadPos(), static_cast<int32_t>(c.size) + 1);
  }
  DataFile missing(dir.str("missing.bin").c_str());
  EXPECT_FALSE(missing.isLoaded());
  EXPECT_EQ(missing.size(), 0);
}

TEST(DataFileTest, ScrambledBytesAreDescrambledWithTheGenerator) {
  test::ScopedTempDir dir;
  const std::string plain = "some content bytes";
  std::string scrambled = plain;
  uint32_t seed = DataFile::kSeedStart;
  for (char& c : scrambled) {
    // Each byte takes one generator step, then is XORed with bits 16 to 23 of the seed and with
    // kScrambleByte. XOR undoes itself, so the same steps restore the plain text.
    seed = seed * DataFile::kMultiplier + DataFile::kIncrement;
    c = static_cast<char>(static_cast<uint8_t>(c) ^ static_cast<uint8_t>(seed >> 16) ^
                          DataFile::kScrambleByte);
  }
  test::writeFile(dir.path() / "s.bin", scrambled);
  DataFile file(dir.str("s.bin").c_str());
  // Scrambling is switched on after loading, so descrambling happens as bytes are read.
  file.setScrambled(true);
  std::string read;
  while (!file.atEnd()) read.push_back(static_cast<char>(file.readByte()));
  EXPECT_EQ(read, plain);
}

TEST(FileSystemTest, RootsComeFromThePlatformAndTheUpdatedRootIsCreatedOnce) {
  test::ContentFolder folder;
  EXPECT_EQ(std::string(FileSystem::getPath(FileSystem::kResourceRoot).c_str()),
            folder.content().string());
  std::filesystem::remove_all(folder.updated());
  // The first request for the updated root creates the directory.
  const String first = FileSystem::getPath(FileSystem::kUpdatedRoot);
  EXPECT_EQ(std::string(first.c_str()), folder.updated().string());
  EXPECT_TRUE(std::filesystem::is_directory(folder.updated()));
  std::filesystem::remove_all(folder.updated());
  // The path is kept from the first call, so the removed directory is not made again.
  EXPECT_EQ(FileSystem::getPath(FileSystem::kUpdatedRoot), first);
  EXPECT_FALSE(std::filesystem::exists(folder.updated()));  // built once, not created again
  // Only the two root indexes resolve; any other value, 2 or -1 here, gives an empty path.
  EXPECT_TRUE(FileSystem::getPath(2).isEmpty());
  EXPECT_TRUE(FileSystem::getPath(-1).isEmpty());
  EXPECT_EQ(std::string(FileSystem::getTemporaryPath().c_str()), folder.dir().str());
  EXPECT_TRUE(FileSystem::fileExists(String(folder.content().string().c_str())));
  EXPECT_FALSE(FileSystem::fileExists(String((folder.content() / "nothing").string().c_str())));
  // Missing parent directories ("a") are created along with "b".
  FileSystem::createDirectory(String((folder.content() / "a/b").string().c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(folder.content() / "a/b"));
}

TEST(FileSystemTest, TheUpdatedRootWaitsForTheDocumentsDirectory) {
  test::ScopedTempDir dir;
  HostRoots roots;
  roots.content = dir.str();
  HostPlatform unknown(roots);
  {
    ScopedPlatform scope(&unknown);
    // With no documents directory known, the updated root stays empty.
    EXPECT_TRUE(FileSystem::getUpdatedRoot().isEmpty());
  }
  roots.documents = dir.str("docs");
  HostPlatform known(roots);
  ScopedPlatform scope(&known);
  // The updated root is the documents directory with "/updated" appended.
  EXPECT_EQ(std::string(FileSystem::getUpdatedRoot().c_str()), dir.str("docs/updated"));
}

TEST(FileSystemTest, SafeRelativeNamesStayInsideTheirRoot) {
  struct Case {
    const char* name;
    bool safe;
  };
  // ".." is unsafe only as a whole path part, so "a..b" and "..x" pass. Backslash counts as a
  // separator, and a leading slash or backslash, or an empty name, is rejected.
  const Case cases[] = {
      {"csv/buildings.csv", true},
      {"fingerprint.json", true},
      {"a..b/c", true},
      {"./x", true},
      {"..x", true},
      {"", false},
      {"..", false},
      {"../x", false},
      {"a/../../x", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"a\\..\\x", false},
      {"\\abs", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileSystem::isSafeRelativeName(c.name), c.safe) << c.name;
  }
  // A null name counts as unsafe.
  EXPECT_FALSE(FileSystem::isSafeRelativeName(nullptr));
}

TEST(FileSystemTest, JoinPathPutsOneSlashBetween) {
  struct Case {
    const char* dir;
    const char* name;
    const char* joined;
  };
  // Exactly one slash sits between the parts, whether the directory ends with one or the name
  // starts with one. An empty directory still yields "/a.csv".
  const Case cases[] = {{"res", "a.csv", "res/a.csv"},
                        {"res/", "a.csv", "res/a.csv"},
                        {"res", "/a.csv", "res/a.csv"},
                        {"", "a.csv", "/a.csv"}};
  for (const Case& c : cases) {
    String out;
    joinPath(out, String(c.dir), String(c.name));
    EXPECT_STREQ(out.c_str(), c.joined);
  }
}

}  // namespace
}  // namespace ostrel
