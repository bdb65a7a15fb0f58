/*
 * Checks how guest paths map onto the two host roots in SandboxRoots. Paths under /sandbox and
 * relative paths land in the first root; paths under /sc land in the second and keep their sc
 * folder. An empty result stands for an empty or refused path. Later tests cover empty roots,
 * climbing out with dot-dot, the length-counted overload, and GuestPathExists, which maps the path
 * before asking the host.
 */
#include "runtime/core/abi/libc/sandbox_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace emu2 {
namespace {

namespace fs = std::filesystem;

TEST(SandboxPathsTest, MapsEachKindOfGuestPathToItsRoot) {
  const SandboxRoots roots{"/host/docs", "/host/app/external"};
  struct PathCase {
    std::string guest;
    std::string host;
  };
  // The /sandbox prefix is matched as text, so "/sandboxes/x" keeps "es/x". After /sandbox, runs
  // of slashes or backslashes collapse into one separator, but a backslash after /sc stays. Dot
  // steps that stay inside the root are copied through unchanged.
  const PathCase cases[] = {
      {"", ""},
      {"/sandbox/keychain.tsv", "/host/docs/keychain.tsv"},
      {"/sandbox//Library/x", "/host/docs/Library/x"},
      {"/sandbox", "/host/docs"},
      {"/sandbox/", "/host/docs"},
      {"/sandbox\\\\a", "/host/docs/a"},
      {"/sandboxes/x", "/host/docs/es/x"},
      {"/sc/ui.sc", "/host/app/external/sc/ui.sc"},
      {"//sc/ui.sc", "/host/app/external/sc/ui.sc"},
      {"/sc\\ui.sc", "/host/app/external/sc\\ui.sc"},
      {"data/x.csv", "/host/docs/data/x.csv"},
      {"./data/../x.csv", "/host/docs/./data/../x.csv"},
      {"/sandbox/a/../b", "/host/docs/a/../b"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(HostPathForGuestPath(roots, c.guest).string(), c.host) << c.guest;
}

TEST(SandboxPathsTest, EmptyRootsStandForRelativeFolders) {
  // With empty roots, the result is a relative path under a sandbox or sc folder.
  const SandboxRoots roots{};
  EXPECT_EQ(HostPathForGuestPath(roots, "/sandbox/k.tsv").string(), "sandbox/k.tsv");
  EXPECT_EQ(HostPathForGuestPath(roots, "x.txt").string(), "sandbox/x.txt");
  EXPECT_EQ(HostPathForGuestPath(roots, "/sc/ui.sc").string(), "sc/ui.sc");
}

TEST(SandboxPathsTest, RefusesPathsThatClimbAboveTheirRoot) {
  const SandboxRoots roots{"/host/docs", "/host/app/external"};
  for (const char* guest : {"/sandbox/..", "/sandbox/../x", "/sandbox/a/../../x", "/../etc/passwd",
                            "/sc/../../x", "..", "a/./../../b", "/sandbox/./.."}) {
    EXPECT_TRUE(HostPathForGuestPath(roots, guest).empty()) << guest;
  }
  // A NUL inside the guest bytes would cut the host path short where the check did not look.
  const std::string with_nul("/sandbox/..\0/x", 14);
  EXPECT_TRUE(HostPathForGuestPath(roots, with_nul.data(), with_nul.size()).empty());
  // A null pointer with a nonzero length is refused rather than read.
  EXPECT_TRUE(HostPathForGuestPath(roots, nullptr, 5).empty());
}

TEST(SandboxPathsTest, ExistenceAsksTheHostAboutTheMappedPath) {
  const test_support::TempDir dir;
  const fs::path& base = dir.path();
  fs::create_directories(base / "docs");
  fs::create_directories(base / "content");
  std::ofstream(base / "docs" / "here.txt") << "x";
  std::ofstream(base / "secret.txt") << "x";
  const SandboxRoots roots{base / "docs", base / "content"};
  EXPECT_TRUE(GuestPathExists(roots, "/sandbox/here.txt"));
  EXPECT_TRUE(GuestPathExists(roots, "here.txt"));
  EXPECT_TRUE(GuestPathExists(roots, "/sandbox"));
  EXPECT_FALSE(GuestPathExists(roots, "/sandbox/missing.txt"));
  // secret.txt exists on the host, so the false result shows the path was refused before any
  // existence check.
  EXPECT_FALSE(GuestPathExists(roots, "/sandbox/../secret.txt"));
  EXPECT_FALSE(GuestPathExists(roots, ""));
}

}  // namespace
}  // namespace emu2
