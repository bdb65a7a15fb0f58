/*
 * Tests the libc file imports as a guest calls them. Each test makes temporary sandbox and content
 * roots, boots a LibcGuest on them through ConfigFor, and calls imports by name with argument
 * words. It then checks both sides: what the guest sees (handles, answer words, errno, bytes in
 * guest memory) and what lands on the host disk. "/sandbox/..." and relative paths reach the
 * sandbox root, other rooted paths reach the content root, and paths that climb out of either
 * reach nothing.
 */
#include "runtime/core/abi/libc/guest_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "runtime/core/abi/object_model.h"
#include "runtime/core/runtime/guest_thread.h"
#include "tests/runtime/core/abi/libc/libc_test_support.h"

namespace emu2 {
namespace {

namespace fs = std::filesystem;
using libc_test::LibcGuest;
using libc_test::TempRoots;
using u32 = uint32_t;

// Points the emulator's sandbox and resource roots at the temporary folders, so every guest path
// resolves inside them.
EmulatorConfig ConfigFor(const TempRoots& roots) {
  EmulatorConfig config;
  config.sandbox_root = roots.sandbox();
  config.resource_root = roots.content();
  return config;
}

// Opens in binary mode so the file comes back byte for byte, newlines included.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(GuestFilesTest, WritesReadsSeeksAndTellsOnTheSandbox) {
  TempRoots roots;
  LibcGuest g(ConfigFor(roots));
  const u32 w = g.Str("w");
  // Opening for writing also creates the missing parent folders a and b, as the next check shows.
  const u32 f = g.Call("fopen", {g.Str("/sandbox/a/b/c.txt"), w});
  EXPECT_EQ(f, kFirstGuestFileHandle);
  EXPECT_TRUE(fs::is_directory(roots.sandbox() / "a" / "b"));
  const u32 text = g.Str("ab\ncd");
  EXPECT_EQ(g.Call("fwrite", {text, 1, 5, f}), 5u);
  // fprintf to a guest file: handle r0, format r1, values from r2.
  EXPECT_EQ(g.Call("fprintf", {f, g.Str("|%d|%s"), 42, g.Str("x")}), 5u);
  EXPECT_EQ(g.Call("fputs", {g.Str("!"), f}), 0u);
  // 5 bytes "ab\ncd" + 5 bytes "|42|x" + 1 byte "!" = 11.
  EXPECT_EQ(g.Call("ftell", {f}), 11u);
  // A null handle answers 0 here, while unknown handles answer -1 in the refusal test below.
  EXPECT_EQ(g.Call("fflush", {0}), 0u);
  EXPECT_EQ(g.Call("fclose", {f}), 0u);
  EXPECT_EQ(Slurp(roots.sandbox() / "a/b/c.txt"), "ab\ncd|42|x!");

  // Handles are never reused.
  const u32 r = g.Call("fopen", {g.Str("a/b/c.txt"), g.Str("r")});
  // The closed first handle is not handed out again; the relative path reaches the same sandbox
  // file.
  EXPECT_EQ(r, kFirstGuestFileHandle + 1);
  const u32 line = g.Alloc(16);
  // A size of 1 leaves room only for the terminator, so nothing is read and the answer is null.
  EXPECT_EQ(g.Call("fgets", {line, 1, r}), 0u);
  // Size 4 reads at most 3 characters and stops after the newline; the next call gets "cd|".
  EXPECT_EQ(g.Call("fgets", {line, 4, r}), line);
  EXPECT_EQ(g.Read(line), "ab\n");
  EXPECT_EQ(g.Call("fgets", {line, 4, r}), line);
  EXPECT_EQ(g.Read(line), "cd|");
  // Whence 2 counts from the end: 11 - 4 = 7.
  EXPECT_EQ(g.Call("fseek", {r, u32(-4), 2}), 0u);
  EXPECT_EQ(g.Call("ftell", {r}), 7u);
  const u32 buffer = g.Alloc(16);
  // From position 7 the file holds 4 bytes, so 3 items of 2 bytes shrink to 2 whole items.
  EXPECT_EQ(g.Call("fread", {buffer, 2, 3, r}), 2u);  // 4 bytes left: two whole items
  EXPECT_EQ(g.Read(buffer), "2|x!");
  // The short read sets end of file, fgets then answers null, and a seek back to 0 clears it.
  EXPECT_EQ(g.Call("feof", {r}), 1u);
  EXPECT_EQ(g.Call("fgets", {line, 16, r}), 0u);
  EXPECT_EQ(g.Call("fseek", {r, 0, 0}), 0u);
  EXPECT_EQ(g.Call("feof", {r}), 0u);
  EXPECT_EQ(g.Call("fclose", {r}), 0u);

  // A missing file opened for reading: 0, and nothing is created.
  EXPECT_EQ(g.Call("fopen", {g.Str("/sandbox/x/missing.txt"), g.Str("r")}), 0u);
  // A failed open for reading must not create even the parent folder x.
  EXPECT_FALSE(fs::exists(roots.sandbox() / "x"));
}

TEST(GuestFilesTest, ContentFilesComeFromTheResourceRoot) {
  TempRoots roots;
  fs::create_directories(roots.content() / "sc");
  std::ofstream(roots.content() / "sc" / "ui.sc") << "content";
  LibcGuest g(ConfigFor(roots));
  // A doubled leading slash still resolves to the content root.
  const u32 f = g.Call("fopen", {g.Str("//sc/ui.sc"), g.Str("rb")});
  ASSERT_NE(f, 0u);
  const u32 buffer = g.Alloc(16);
  // A 16-byte request on the 7-byte file answers the 7 items actually read.
  EXPECT_EQ(g.Call("fread", {buffer, 1, 16, f}), 7u);
  EXPECT_EQ(g.Read(buffer), "content");
  g.Call("fclose", {f});
}

// The content folder is read-only to the guest, as an application bundle is: every call that
// would change it fails with EACCES and leaves the shipped files as they were, while reading
// them still works.
TEST(GuestFilesTest, ContentFolderIsReadOnly) {
  TempRoots roots;
  fs::create_directories(roots.content() / "sc");
  std::ofstream(roots.content() / "sc" / "ui.sc") << "content";
  std::ofstream(roots.sandbox() / "mine.txt") << "mine";
  LibcGuest g(ConfigFor(roots));
  constexpr int32_t kEacces = 13;
  // Errno is reset after each check, so every call's errno is judged on its own.
  auto refused = [&](const char* what, uint32_t answer, uint32_t failure) {
    EXPECT_EQ(answer, failure) << what;
    EXPECT_EQ(armv7re::GuestErrno(), kEacces) << what;
    armv7re::GuestErrno() = 0;
  };
  armv7re::GuestErrno() = 0;
  // Any mode that can write is refused, including update modes such as r+.
  for (const char* mode : {"w", "wb", "a", "r+", "w+", "ab+"})
    refused(mode, g.Call("fopen", {g.Str("/sc/ui.sc"), g.Str(mode)}), 0u);
  // A rooted path outside /sandbox counts as content even when it does not exist, so creating it
  // is refused too.
  refused("fopen new", g.Call("fopen", {g.Str("/new/file.txt"), g.Str("w")}), 0u);
  refused("remove", g.Call("remove", {g.Str("/sc/ui.sc")}), u32(-1));
  refused("remove dir", g.Call("remove", {g.Str("/sc")}), u32(-1));
  refused("unlink", g.Call("unlink", {g.Str("//sc/ui.sc")}), u32(-1));
  // Renames are refused in every direction: inside the content folder, out of it and into it.
  refused("rename within", g.Call("rename", {g.Str("/sc/ui.sc"), g.Str("/sc/x.sc")}), u32(-1));
  refused("rename out", g.Call("rename", {g.Str("/sc/ui.sc"), g.Str("/sandbox/x.sc")}), u32(-1));
  refused("rename in", g.Call("rename", {g.Str("/sandbox/mine.txt"), g.Str("/sc/ui.sc")}),
          u32(-1));
  refused("mkdir", g.Call("mkdir", {g.Str("/sc/new"), 0755}), u32(-1));
  EXPECT_EQ(Slurp(roots.content() / "sc" / "ui.sc"), "content");
  EXPECT_EQ(Slurp(roots.sandbox() / "mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(roots.content() / "new"));
  EXPECT_FALSE(fs::exists(roots.content() / "sc" / "new"));
  EXPECT_FALSE(fs::exists(roots.content() / "sc" / "x.sc"));
  EXPECT_FALSE(fs::exists(roots.sandbox() / "x.sc"));

  // Reading the content folder is unchanged.
  const u32 f = g.Call("fopen", {g.Str("/sc/ui.sc"), g.Str("rb")});
  ASSERT_NE(f, 0u);
  EXPECT_EQ(g.Call("fclose", {f}), 0u);
  // Reading calls leave errno at 0.
  EXPECT_EQ(g.Call("stat", {g.Str("/sc/ui.sc"), g.Alloc(kGuestStatSize)}), 0u);
  EXPECT_EQ(armv7re::GuestErrno(), 0);
}

TEST(GuestFilesTest, StatMkdirRenameUnlinkRemoveAndListing) {
  TempRoots roots;
  LibcGuest g(ConfigFor(roots));
  std::ofstream(roots.sandbox() / "file.bin") << "12345";
  // The record gets 16 extra bytes filled with 0xEE, so any write past kGuestStatSize shows up.
  const u32 record = g.Alloc(kGuestStatSize + 16);
  std::memset(g.mem() + record, 0xEE, kGuestStatSize + 16);
  EXPECT_EQ(g.Call("stat", {g.Str("/sandbox/file.bin"), record}), 0u);
  EXPECT_EQ(g.Word(record), 0u);
  // 0x81A4 is a regular-file type bit 0x8000 plus permissions 0644.
  EXPECT_EQ(g.Word(record + 4), 0x81A4u);
  EXPECT_EQ(g.Word(record + 60), 5u);
  EXPECT_EQ(g.Word(record + 64), 0u);
  EXPECT_EQ(g.Word(record + kGuestStatSize), 0xEEEEEEEEu);  // nothing past the record
  // A failed stat answers -1 and leaves the record as it was.
  EXPECT_EQ(static_cast<int32_t>(g.Call("stat", {g.Str("/sandbox/none"), record})), -1);
  EXPECT_EQ(g.Word(record + 4), 0x81A4u);  // left untouched

  EXPECT_EQ(g.Call("mkdir", {g.Str("/sandbox/dir"), 0755}), 0u);
  EXPECT_TRUE(fs::is_directory(roots.sandbox() / "dir"));
  // Making an existing folder fails.
  EXPECT_EQ(static_cast<int32_t>(g.Call("mkdir", {g.Str("/sandbox/dir"), 0755})), -1);
  EXPECT_EQ(g.Call("stat", {g.Str("/sandbox/dir"), record}), 0u);
  // The type bits 0xF000 read 0x4000 for a folder.
  EXPECT_EQ(g.Word(record + 4) & 0xF000u, 0x4000u);  // a directory says so
  EXPECT_EQ(g.Call("rename", {g.Str("/sandbox/file.bin"), g.Str("/sandbox/dir/moved.bin")}), 0u);
  EXPECT_TRUE(fs::exists(roots.sandbox() / "dir" / "moved.bin"));
  std::ofstream(roots.sandbox() / "dir" / "other.txt") << "x";

  const u32 dir = g.Call("opendir", {g.Str("/sandbox/dir")});
  ASSERT_NE(dir, 0u);
  std::set<std::string> names;
  // Each readdir answer is a guest record with the name at offset 21 and its length byte at offset
  // 18; null ends the listing.
  for (u32 entry; (entry = g.Call("readdir", {dir})) != 0;) {
    names.insert(g.Read(entry + 21));
    EXPECT_EQ(g.mem()[entry + 18], g.Read(entry + 21).size());
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "moved.bin", "other.txt"}));
  EXPECT_EQ(g.Call("closedir", {dir}), 0u);
  // A closed listing handle is unknown afterwards.
  EXPECT_EQ(static_cast<int32_t>(g.Call("closedir", {dir})), -1);
  EXPECT_EQ(g.Call("opendir", {g.Str("/sandbox/none")}), 0u);

  // Neither remove nor unlink deletes a folder that still has entries.
  EXPECT_EQ(static_cast<int32_t>(g.Call("remove", {g.Str("/sandbox/dir")})), -1);  // not empty
  EXPECT_EQ(static_cast<int32_t>(g.Call("unlink", {g.Str("/sandbox/dir")})), -1);
  EXPECT_EQ(g.Call("unlink", {g.Str("/sandbox/dir/moved.bin")}), 0u);
  EXPECT_EQ(g.Call("remove", {g.Str("/sandbox/dir/other.txt")}), 0u);
  EXPECT_EQ(g.Call("remove", {g.Str("/sandbox/dir")}), 0u);
  EXPECT_EQ(g.Call("remove", {g.Str("/sandbox/never-there")}), 0u);
  EXPECT_FALSE(fs::exists(roots.sandbox() / "dir"));
}

TEST(GuestFilesTest, UnknownHandlesAndUntrustedArgumentsAreRefused) {
  TempRoots roots;
  // The file sits in the base folder beside both roots, so only a path that climbs out could reach
  // it.
  std::ofstream(roots.base() / "outside.txt") << "secret";
  LibcGuest g(ConfigFor(roots));
  // A null handle, an arbitrary word and one past any handle given out; fflush skips null, since
  // null answers 0 above.
  for (u32 handle : {0u, 0x1234u, kFirstGuestFileHandle + 50}) {
    if (handle != 0) {
      EXPECT_EQ(static_cast<int32_t>(g.Call("fflush", {handle})), -1);
    }
    EXPECT_EQ(static_cast<int32_t>(g.Call("fclose", {handle})), -1);
    EXPECT_EQ(static_cast<int32_t>(g.Call("fseek", {handle, 0, 0})), -1);
    EXPECT_EQ(static_cast<int32_t>(g.Call("ftell", {handle})), -1);
    EXPECT_EQ(g.Call("fread", {g.Alloc(4), 1, 4, handle}), 0u);
    EXPECT_EQ(g.Call("fwrite", {g.Alloc(4), 1, 4, handle}), 0u);
    // feof reports end of file for a handle it does not know.
    EXPECT_EQ(g.Call("feof", {handle}), 1u);
    EXPECT_EQ(g.Call("fgets", {g.Alloc(4), 4, handle}), 0u);
  }
  // Paths that climb out of the sandbox or the content folder reach nothing.
  for (const char* path : {"/sandbox/../outside.txt", "../outside.txt", "/../outside.txt",
                           "/sandbox/a/../../outside.txt"}) {
    EXPECT_EQ(g.Call("fopen", {g.Str(path), g.Str("r")}), 0u) << path;
    EXPECT_EQ(g.Call("fopen", {g.Str(path), g.Str("w")}), 0u) << path;
    EXPECT_EQ(static_cast<int32_t>(g.Call("remove", {g.Str(path)})), -1) << path;
    EXPECT_EQ(static_cast<int32_t>(g.Call("stat", {g.Str(path), g.Alloc(kGuestStatSize)})), -1);
    EXPECT_EQ(static_cast<int32_t>(g.Call("rename", {g.Str(path), g.Str("/sandbox/in.txt")})), -1);
  }
  EXPECT_EQ(Slurp(roots.base() / "outside.txt"), "secret");
  EXPECT_FALSE(fs::exists(roots.sandbox() / "in.txt"));

  // Buffers that run past the end of guest memory are refused.
  std::ofstream(roots.sandbox() / "data.bin") << std::string(64, 'd');
  const u32 f = g.Call("fopen", {g.Str("/sandbox/data.bin"), g.Str("r")});
  ASSERT_NE(f, 0u);
  // 0xFFFFFFF0 + 64 passes the end of the 32-bit space, and 0x10000 * 0x10001 = 0x100010000 wraps
  // to 0x10000, so the size must be checked without wrapping.
  EXPECT_EQ(g.Call("fread", {0xFFFFFFF0u, 1, 64, f}), 0u);
  EXPECT_EQ(g.Call("fread", {0x10000, 0x10000, 0x10001, f}), 0u);
  EXPECT_EQ(g.Call("fgets", {0xFFFFFFF0u, 64, f}), 0u);
  // The refused fgets wrote nothing at the buffer's address.
  EXPECT_EQ(g.Word(0xFFFFFFF0u), 0u);
  EXPECT_EQ(static_cast<int32_t>(g.Call("stat", {g.Str("/sandbox/data.bin"), 0xFFFFFFF0u})), -1);
  g.Call("fclose", {f});
}

TEST(GuestFilesTest, DirectoryNamesForTheGuest) {
  LibcGuest g;
  // The answer is an array object whose elements are held in the emulator's array store, found
  // through FindArrayStore.
  const u32 docs = g.Call("NSSearchPathForDirectoriesInDomains", {9, 1, 1});
  ArrayElements* elements = FindArrayStore(g.emulator(), docs);
  ASSERT_NE(elements, nullptr);
  ASSERT_EQ(elements->size(), 1u);
  EXPECT_EQ(StringArgumentText(g.mem(), elements->front()), "/sandbox/Documents");
  for (auto [code, name] : {std::pair<u32, const char*>{13, "/sandbox/Caches"},
                            {5, "/sandbox/Library"},
                            {14, "/sandbox/Application Support"}}) {
    const u32 array = g.Call("NSSearchPathForDirectoriesInDomains", {code, 1, 1});
    EXPECT_EQ(StringArgumentText(g.mem(), FindArrayStore(g.emulator(), array)->front()), name);
  }
  const u32 tmp = g.Call("NSTemporaryDirectory", {});
  EXPECT_EQ(StringArgumentText(g.mem(), tmp), "/sandbox/tmp");
  EXPECT_EQ(g.Word(tmp + 4), 0x7C8u);
  // The word at offset 12 holds the 12-character length of "/sandbox/tmp".
  EXPECT_EQ(g.Word(tmp + 12), 12u);
}

}  // namespace
}  // namespace emu2
