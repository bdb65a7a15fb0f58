/*
 * Drives the emulated file manager, data, URL and file-handle classes, and their inert
 * replacements, with real message sends into a SandboxGuest whose /sandbox path maps to a host
 * directory inside a temporary folder. The fixture registers the handler families on the guest's
 * runtime and fetches the default manager once. Each test then compares the guest's answers with
 * what the host filesystem actually holds, covering both what the guest sees and the side effects
 * on the host, including that nothing outside the sandbox is created or removed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/core/abi/handler_groups.h"
#include "runtime/core/abi/objc/objc_msg_send.h"
#include "runtime/core/abi/object_model.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "tests/support/sandbox_guest.h"

namespace {

namespace fs = std::filesystem;
using test_support::SandboxGuest;
using test_support::TempDir;
using u32 = uint32_t;

class FoundationFiles : public ::testing::Test {
 protected:
  // dir_ is declared before guest_, so it is already constructed when guest_ is built from its
  // path; swapping the two members would hand guest_ a path from a TempDir that does not yet
  // exist.
  FoundationFiles() : guest_(dir_.path() / "sandbox") {
    emu2::ObjcRuntime& runtime = guest_.emulator().objc_runtime();
    emu2::RegisterFoundationCoreHandlers(runtime);
    emu2::RegisterNSFileManagerHandlers(runtime);
    emu2::RegisterBundleDefaultsNotificationHandlers(runtime);
    emu2::RegisterURLLoadingAndDataHandlers(runtime);
    // The handlers must be registered before this send, because they are what answers
    // defaultManager; the answer is kept and used as the receiver of every later file-manager
    // message.
    manager_ = Send(Class("NSFileManager"), "defaultManager");
  }

  u32 Class(std::string_view name) {
    return guest_.emulator().objc_runtime().GetOrCreateClass(name);
  }
  // A message with up to two register arguments and further ones on the stack.
  u32 Send(u32 receiver, std::string_view selector, u32 a = 0, u32 b = 0, u32 c = 0, u32 d = 0) {
    const u32 sel = emu2::InternSelector(guest_.emulator(), selector.data(), selector.size());
    // Each send starts from the same stack top, so a call never inherits whatever stack pointer
    // the previous call left behind.
    guest_.cpu().r[13] = SandboxGuest::kStackTop;
    return guest_.Call(&emu2::ObjcMsgSend, {receiver, sel, a, b, c, d});
  }
  u32 Str(std::string_view text) { return emu2::NewGuestString(guest_.emulator(), text); }
  std::string Text(u32 object) {
    return std::string(emu2::StringArgumentText(guest_.mem(), object).value_or("<none>"));
  }
  std::set<std::string> List(std::string_view path, u32 error_out = 0) {
    const u32 array = Send(manager_, "contentsOfDirectoryAtPath:error:", Str(path), error_out);
    std::set<std::string> names;
    for (u32 element : *emu2::FindArrayStore(guest_.emulator(), array)) names.insert(Text(element));
    return names;
  }
  bool Create(std::string_view path) {
    // The intermediate-directories flag, the attributes and the error word are all passed as 0,
    // yet the nested-path check below still expects the whole path to be created.
    return Send(manager_,
                "createDirectoryAtPath:withIntermediateDirectories:attributes:error:", Str(path), 0,
                0, 0) != 0;
  }
  bool Remove(std::string_view path) {
    return Send(manager_, "removeItemAtPath:error:", Str(path), 0) != 0;
  }
  bool Exists(std::string_view path) { return Send(manager_, "fileExistsAtPath:", Str(path)) != 0; }

  TempDir dir_;
  SandboxGuest guest_;
  u32 manager_ = 0;
};

TEST_F(FoundationFiles, FileManagerWorksInTheSandbox) {
  EXPECT_EQ(Send(Class("NSFileManager"), "defaultManager"), manager_);
  EXPECT_TRUE(Create("/sandbox/Documents/deep/er"));
  EXPECT_TRUE(Create("/sandbox/Documents"));  // existing: no error
  EXPECT_TRUE(fs::is_directory(dir_.path() / "sandbox/Documents/deep/er"));
  std::ofstream(dir_.path() / "sandbox/Documents/a.txt") << "a";
  EXPECT_TRUE(Exists("/sandbox/Documents/a.txt"));
  EXPECT_FALSE(Exists("/sandbox/Documents/b.txt"));
  EXPECT_EQ(List("/sandbox/Documents"), (std::set<std::string>{"a.txt", "deep"}));
  // A file is no directory: empty, and the error word is still cleared.
  const u32 error_word = guest_.Words({0xDEADBEEF});
  EXPECT_TRUE(List("/sandbox/Documents/a.txt", error_word).empty());
  EXPECT_EQ(emu2::LoadU32(guest_.mem(), error_word), 0u);
  EXPECT_TRUE(List("").empty());

  EXPECT_TRUE(Remove("/sandbox/Documents/deep"));
  EXPECT_FALSE(fs::exists(dir_.path() / "sandbox/Documents/deep"));
  EXPECT_TRUE(Remove("/sandbox/missing"));  // a missing path is no error
  EXPECT_TRUE(Remove("Documents/a.txt"));   // relative paths are in the sandbox
  EXPECT_FALSE(fs::exists(dir_.path() / "sandbox/Documents/a.txt"));
}

TEST_F(FoundationFiles, RemovalsAndWritesCannotLeaveTheSandbox) {
  std::ofstream(dir_.path() / "outside.txt") << "keep";
  fs::create_directories(dir_.path() / "sandbox");
  // Each path either climbs out with .., names a root-level path other than /sandbox, resolves to
  // the sandbox's parent, or is empty; both removal and directory creation must be refused for
  // every one of them.
  for (const char* path :
       {"/sandbox/../outside.txt", "../outside.txt", "/sandbox/a/../../outside.txt", "/outside.txt",
        "/../outside.txt", "/sandbox/..", ""}) {
    EXPECT_FALSE(Remove(path)) << path;
    EXPECT_FALSE(Create(std::string(path) + "/made")) << path;
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "outside.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "made"));
  // Refusing "/sandbox/.." also means the sandbox directory itself must still be there.
  EXPECT_TRUE(fs::exists(dir_.path() / "sandbox"));
}

// The data, URL and file-handle classes that the URL loading's downloads use.
TEST_F(FoundationFiles, DataURLsAndFileHandlesCarryRealBytes) {
  // The text bytes of a new string.
  auto text = [&](std::string_view t) {
    // The word at kStringTextOffset in a new string object is the guest address of its text bytes,
    // so bytes points at "hello world" and a length of 5 takes "hello".
    return emu2::LoadU32(guest_.mem(), Str(t) + emu2::kStringTextOffset);
  };
  const u32 bytes = text("hello world");
  const u32 data = Send(Class("NSMutableData"), "dataWithBytes:length:", bytes, 5);
  ASSERT_NE(data, 0u);
  Send(data, "appendBytes:length:", bytes + 0, 0);  // nothing
  const u32 tail = Send(Class("NSData"), "dataWithBytes:length:", text(" there"), 6);
  Send(data, "appendData:", tail);
  // 5 bytes of "hello", nothing from the zero-length append, then 6 bytes of " there": 11 in
  // total.
  EXPECT_EQ(Send(data, "length"), 11u);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(guest_.mem() + Send(data, "bytes")), 11),
            "hello there");
  // The six bytes are printed in groups of four: one group of 4, a space, then the remaining 2.
  EXPECT_EQ(Text(Send(tail, "description")), "<20746865 7265>");
  Send(data, "setLength:", 0);
  EXPECT_EQ(Send(data, "length"), 0u);
  // A range past the end of guest memory is refused, not read.
  EXPECT_EQ(Send(Class("NSData"), "dataWithBytes:length:", 0xFFFFFFF0u, 64), 0u);

  const struct {
    const char* text;
    const char* host;
    const char* path;
    const char* scheme;
  } urls[] = {
      {"https://example.test:8443/a/b.csv?x=1", "example.test", "/a/b.csv", "https"},
      {"http://user@127.0.0.1/", "127.0.0.1", "/", "http"},
      {"http://[::1]:80", "::1", "", "http"},
  };
  // The cases cover a port with a query, a user part with a numeric host, and a bracketed IPv6
  // host with no path. The host drops the port, the user part and the brackets; a missing path
  // reads as empty, while "/" stays "/".
  for (const auto& u : urls) {
    const u32 url = Send(Class("NSURL"), "URLWithString:", Str(u.text));
    EXPECT_EQ(Text(Send(url, "absoluteString")), u.text);
    EXPECT_EQ(Text(Send(url, "host")), u.host) << u.text;
    EXPECT_EQ(Text(Send(url, "path")), u.path) << u.text;
    EXPECT_EQ(Text(Send(url, "scheme")), u.scheme) << u.text;
  }

  // A file made empty, written through a handle, then moved; a move onto an existing file fails.
  ASSERT_NE(Send(manager_, "createFileAtPath:contents:attributes:", Str("/sandbox/t"), 0, 0), 0u);
  const u32 handle = Send(Class("NSFileHandle"), "fileHandleForWritingAtPath:", Str("/sandbox/t"));
  ASSERT_NE(handle, 0u);
  Send(handle, "writeData:", tail);
  // Writing the 6-byte tail to the empty file moves the offset from 0 to 6.
  EXPECT_EQ(Send(handle, "offsetInFile"), 6u);
  Send(handle, "closeFile");
  EXPECT_NE(Send(manager_, "moveItemAtPath:toPath:error:", Str("/sandbox/t"), Str("/sandbox/u"), 0),
            0u);
  std::ifstream in(dir_.path() / "sandbox/u");
  std::string moved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(moved, " there");
  // data was cut to length 0 above, so t is made again, empty; this move targets the u created by
  // the first move and must answer 0.
  Send(manager_, "createFileAtPath:contents:attributes:", Str("/sandbox/t"), data, 0);
  EXPECT_EQ(Send(manager_, "moveItemAtPath:toPath:error:", Str("/sandbox/t"), Str("/sandbox/u"), 0),
            0u);
  // Opening a missing file for writing does not create it, and createFileAtPath: outside /sandbox
  // answers 0.
  EXPECT_EQ(Send(Class("NSFileHandle"), "fileHandleForWritingAtPath:", Str("/sandbox/none")), 0u);
  EXPECT_EQ(Send(manager_, "createFileAtPath:contents:attributes:", Str("/outside"), 0, 0), 0u);
}

TEST_F(FoundationFiles, InertFamilies) {
  // The reference system's inert answers, registered over the real ones.
  emu2::RegisterInertURLLoadingAndDataHandlers(guest_.emulator().objc_runtime());
  // With the inert handlers, mainBundle answers a different object on each send while
  // standardUserDefaults answers the same one; setInteger:forKey: is accepted, but integerForKey:
  // still reads 0.
  const u32 bundle1 = Send(Class("NSBundle"), "mainBundle");
  const u32 bundle2 = Send(Class("NSBundle"), "mainBundle");
  EXPECT_NE(bundle1, bundle2);
  EXPECT_EQ(Text(Send(bundle1, "resourcePath")), "/");
  EXPECT_EQ(Send(bundle1, "pathForResource:ofType:", Str("a"), Str("b")), 0u);

  const u32 defaults = Send(Class("NSUserDefaults"), "standardUserDefaults");
  EXPECT_EQ(Send(Class("NSUserDefaults"), "standardUserDefaults"), defaults);
  EXPECT_EQ(Send(defaults, "setInteger:forKey:", 5, Str("k")), 0u);
  EXPECT_EQ(Send(defaults, "integerForKey:", Str("k")), 0u);
  EXPECT_EQ(Send(defaults, "synchronize"), 1u);

  // URLWithString: ignores its text: a different string answers the same object, whose host is
  // localhost and whose absoluteString is about:blank.
  const u32 url1 = Send(Class("NSURL"), "URLWithString:", Str("https://a"));
  EXPECT_EQ(Send(Class("NSURL"), "URLWithString:", Str("https://b")), url1);
  EXPECT_EQ(Text(Send(url1, "host")), "localhost");
  EXPECT_EQ(Text(Send(url1, "absoluteString")), "about:blank");

  // Both data classes answer the shared empty object from [NSData data] and drop the bytes;
  // writeToFile:atomically: answers 1, yet the check after the loop finds no file.
  for (const char* cls : {"NSData", "NSMutableData"}) {
    const u32 data = Send(Class(cls), "dataWithBytes:length:", Str("xyz"), 3);
    EXPECT_EQ(data, Send(Class("NSData"), "data"));
    EXPECT_EQ(Send(data, "length"), 0u);
    EXPECT_EQ(Send(data, "writeToFile:atomically:", Str("/sandbox/x"), 1), 1u);
    EXPECT_EQ(Text(Send(data, "description")), "<>");
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "sandbox/x"));

  // Requests and sessions answer nil, and a send to nil answers 0, while mainQueue still answers
  // an object.
  EXPECT_EQ(Send(Class("NSURLRequest"), "requestWithURL:", url1), 0u);
  EXPECT_EQ(Send(0, "setHTTPMethod:", Str("GET")), 0u);
  EXPECT_EQ(Send(Class("NSURLSession"), "sharedSession"), 0u);
  EXPECT_NE(Send(Class("NSOperationQueue"), "mainQueue"), 0u);
}

}  // namespace
