// The guest layer's HTTP client and event-log upload, the content update and the install report,
// end to end on the emulated URL loading against an HTTP server on loopback made here: files, a
// 404, a dropped connection, a slow body, a redirect, a POST echo and an upload sink answering
// 200 or 500. The transfer thread's delegate calls are drained on this (the game's) thread.
#include <gtest/gtest.h>
#include <unistd.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/flow/content_update.h"
#include "client/flow/install_report.h"
#include "common/ostrel/data_loader.h"
#include "common/ostrel/engine_context.h"
#include "common/ostrel/file_system.h"
#include "common/ostrel/resource_manager.h"
#include "common/platform/host_platform.h"
#include "guest/http/http.h"
#include "runtime/core/abi/foundation/url_loading.h"
#include "runtime/root/emulation_setup.h"
#include "server/content_http_server.h"
#include "tests/support/synthetic_guest.h"
#include "tests/support/temp_dir.h"

namespace guest::http {
namespace {

namespace fs = std::filesystem;
using u32 = uint32_t;

const guestkit::BuiltImage* g_image = nullptr;
const guestkit::BuiltImage& TestImage() { return *g_image; }

// Returns "<missing>" when the file can't be opened, so an absent target never compares equal to
// an expected content, not even an empty one.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// Creates the parent directories first, so targets such as dl3/file.txt can be seeded before any
// download runs; an existing file is overwritten.
void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The test's server on 127.0.0.1 (a free port), stopped and joined at the end.
class LoopbackServer {
 public:
  // The handlers run on the server's own worker threads, so every container the test reads back is
  // touched only under mutex_ or is atomic.
  LoopbackServer() {
    // The regex takes everything after /files/ as the key into `files`; an unknown key answers 404
    // with a short text body.
    server_.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto it = files.find(req.matches[1].str());
      if (it == files.end()) {
        res.status = 404;
        res.set_content("not here", "text/plain");
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    server_.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
      // Promises 1000 bytes, sends 10 and drops the connection.
      res.set_content_provider(1000, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("0123456789", 10);
        // Returning false after the first piece ends the response short of its declared length,
        // which the client must treat as a failed transfer.
        return false;
      });
    });
    server_.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // 50 bytes, 10 every 40 ms.
      res.set_content_provider(50, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
        // httplib calls this provider again until 50 bytes are out: five calls of 10 bytes each,
        // about 200 ms in all. This gives the "slow-" text repeated ten times that the download
        // case expects.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        sink.write("slow-slow-", 10);
        return true;
      });
    });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      // The client has to follow this redirect itself; the download case expects a.txt's contents
      // in its target.
      res.set_redirect("/files/a.txt");
    });
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // The "echo:" prefix lets the listener check that the POST body reached the server
      // unchanged.
      res.set_content("echo:" + req.body, "text/plain");
    });
    server_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      // `uploading` counts requests in flight. The compare-exchange loop raises maxUploading to
      // `now` unless it already holds as much, because a failed exchange reloads `seen`. A later
      // check that the maximum is 1 proves the uploads never overlapped.
      const int now = ++uploading;
      int seen = maxUploading.load();
      while (now > seen && !maxUploading.compare_exchange_weak(seen, now)) {
      }
      // The pause widens the window in which a second, overlapping upload would raise the
      // in-flight count.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      {
        std::lock_guard lock(mutex_);
        uploads.push_back(req.body);
        // The header value is kept for the check that each timestamp is all digits and longer than
        // 12 characters.
        timestamps.push_back(req.get_header_value("X-timestamp"));
      }
      // The status is read when each request arrives, so the test can switch from 500 to 200
      // between uploads.
      res.status = uploadStatus.load();
      --uploading;
    });
    // Each install report body is recorded, so the test can assert that exactly one arrived.
    server_.Post("/tracking/login", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      reports.push_back(req.body);
      res.set_content("ok", "text/plain");
    });
    // Keys are "<hash>/<name>"; since (.+) also matches slashes, a request for new/c/new.csv finds
    // the key "new/c/new.csv".
    server_.Get(R"(/content/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      auto it = content.find(req.matches[1].str());
      if (it == content.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "application/octet-stream");
    });
    // Port 0 semantics: a free port on loopback is chosen. The listen loop runs on its own thread,
    // and the constructor waits for is_running so no request can race the startup.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes listen_after_bind return; without it the join would block forever.
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Runs `f` under mutex_ so the test thread reads the vectors without racing the handler threads;
  // callers take copies.
  template <typename T>
  T Locked(const std::function<T()>& f) {
    std::lock_guard lock(mutex_);
    return f();
  }

  std::map<std::string, std::string> files;
  std::map<std::string, std::string> content;  // "<hash>/<name>"
  // Atomic, because the test thread changes it while handler threads read it.
  std::atomic<int> uploadStatus{200};
  std::atomic<int> uploading{0};
  std::atomic<int> maxUploading{0};
  std::vector<std::string> uploads;
  std::vector<std::string> timestamps;
  std::vector<std::string> reports;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
};

// Its members are built in declaration order, so the server is listening before the guest boots,
// and the platform exists before it is installed.
class HttpLoopback : public testing::Test {
 protected:
  // Order matters here: emulation setup comes before boot, and g_image is set only after Boot.
  // ResetLogUpload clears upload state that a previous test may have left behind.
  HttpLoopback() {
    sandbox_ = dir_.path() / "sandbox";
    content_ = dir_.path() / "content";
    fs::create_directories(sandbox_);
    fs::create_directories(content_);
    emu2::EmulatorConfig config;
    config.sandbox_root = sandbox_;
    config.resource_root = content_;
    guest_.emplace(config);
    emu2::RunEmulationSetup(guest_->emulator());
    guestkit::ImageBuilder b;
    AddHTTPClasses(b, &TestImage);
    guest_->Boot(b.Build());
    g_image = &guest_->image();
    ResetLogUpload();
    ostrel::HostRoots roots;
    roots.content = content_.string();
    roots.documents = sandbox_.string();
    roots.temporary = (dir_.path() / "tmp").string();
    // The device: an interface without a MAC, one of zeros, then a real one.
    ostrel::DeviceAnswers device;
    device.identity.uniqueIdentifier = "UNIQUE";
    device.identity.sharedDeviceId = "SHARED";
    // The install report test expects en2's address, so the interfaces before it are passed over.
    device.identity.networkInterfaces = {{"en0", "", {{4, "127.0.2.1"}}},
                                         {"en1", "00:00:00:00:00:00", {{4, "127.0.2.2"}}},
                                         {"en2", "02:00:00:00:00:0A", {{4, "127.0.2.3"}}}};
    platform_.emplace(roots, device);
    // Every client made through the platform is a GuestHTTPClient confined to sandbox_, like the
    // ones the tests build directly.
    platform_->setHTTPClientFactory(
        [this] { return std::make_unique<GuestHTTPClient>(sandbox_); });
    // Makes platform_ the current platform for the fixture's lifetime; the destructor removes it
    // before the image pointer is cleared.
    installed_.emplace(&*platform_);
  }
  ~HttpLoopback() override {
    // Upload state is reset again so a retry timer or an active upload can't leak into the next
    // test.
    ResetLogUpload();
    installed_.reset();
    g_image = nullptr;
  }

  // Resets the stack pointer (r13) and link register (r14) before each use, so every guest call
  // starts on a fresh stack and returns to a known caller address.
  guestkit::CpuState* cpu() {
    guest_->cpu().r[13] = test_support::kStackTop;
    guest_->cpu().r[14] = test_support::kCallerLr;
    return &guest_->cpu();
  }

  // Runs the queued delegate calls, as the frame loop's drain does, until `done` holds or
  // ten seconds pass; `frame` runs first in every round. False on the time-out.
  bool Pump(const std::function<bool()>& done, const std::function<void()>& frame = {},
            std::chrono::milliseconds within = std::chrono::seconds(10)) {
    // Only pending calls aimed at this thunk are delivered; any other queued call is taken from
    // the queue and dropped.
    const u32 thunk = emu2::URLConnectionDeliveryThunk(guest_->emulator());
    const armv7re::HostFunction deliver = emu2::URLConnectionDeliveryFunction();
    const auto limit = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < limit) {
      // Each round runs as the game thread, the thread on which delegate calls must land.
      const GameThreadScope game(cpu());
      if (frame) frame();
      for (const emu2::PendingCall& call : guest_->TakePending()) {
        if (call.entry != thunk) continue;
        // The four queued argument words are passed to the delivery function as two packed pairs,
        // in queue order.
        deliver(armv7re::Pack(call.args[0], call.args[1]), armv7re::Pack(call.args[2], call.args[3]),
                cpu());
      }
      // The condition is checked after the drain, so deliveries made in this round can end the
      // wait at once; otherwise the loop sleeps 5 ms.
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  test_support::TempDir dir_;
  fs::path sandbox_;
  fs::path content_;
  LoopbackServer server_;
  std::optional<test_support::Guest> guest_;
  std::optional<ostrel::HostPlatform> platform_;
  std::optional<ostrel::ScopedPlatform> installed_;
};

TEST_F(HttpLoopback, DownloadsLandInPlaceOrFailAndKeepTheTarget) {
  server_.files["a.txt"] = "alpha contents";
  // The last three cases keep "old": a 404, a short body and an ftp URL that is never connected.
  const struct Case {
    std::string url;
    int32_t status;
    std::string content;  // of the target afterwards
  } cases[] = {
      {server_.Url("/files/a.txt"), ostrel::HTTPClient::FINISHED, "alpha contents"},
      {server_.Url("/slow"), ostrel::HTTPClient::FINISHED, "slow-slow-slow-slow-slow-slow-slow-slow-slow-slow-"},
      {server_.Url("/redirect"), ostrel::HTTPClient::FINISHED, "alpha contents"},
      {server_.Url("/files/missing.txt"), ostrel::HTTPClient::FAILED, "old"},
      {server_.Url("/drop"), ostrel::HTTPClient::FAILED, "old"},
      {"ftp://127.0.0.1/x", ostrel::HTTPClient::FAILED, "old"},  // no connection at all
  };
  // All at once, every target with the same last name: no two share a temporary file.
  std::vector<std::unique_ptr<GuestHTTPClient>> clients;
  {
    const GameThreadScope game(cpu());
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Each target sits in its own dl<i> folder under the same name, file.txt, so temporary files
      // named after the last name alone would collide.
      const fs::path target = sandbox_ / ("dl" + std::to_string(i)) / "file.txt";
      // Seeding "old" shows that a failed download leaves the target as it was.
      WriteAll(target, "old");
      clients.push_back(std::make_unique<GuestHTTPClient>(sandbox_));
      clients.back()->downloadFile(cases[i].url, target.string());
    }
  }
  // Waits until no client is ACTIVE; each ends either FINISHED or FAILED.
  ASSERT_TRUE(Pump([&] {
    for (auto& c : clients)
      if (c->getStatus() == ostrel::HTTPClient::ACTIVE) return false;
    return true;
  }));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(clients[i]->getStatus(), cases[i].status) << cases[i].url;
    EXPECT_EQ(ReadAll(sandbox_ / ("dl" + std::to_string(i)) / "file.txt"), cases[i].content)
        << cases[i].url;
  }
  // No ".downloading" file may remain after success or failure.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox_))
    EXPECT_EQ(entry.path().string().find(".downloading"), std::string::npos) << entry.path();

  // A path outside the sandbox fails at once.
  const GameThreadScope game(cpu());
  GuestHTTPClient outside(sandbox_);
  outside.downloadFile(server_.Url("/files/a.txt"), (dir_.path() / "elsewhere").string());
  // Checked without pumping: the sandbox check fails the client synchronously.
  EXPECT_EQ(outside.getStatus(), ostrel::HTTPClient::FAILED);
}

TEST_F(HttpLoopback, StoppingADownloadCancelsItAndTheTargetStays) {
  const fs::path target = sandbox_ / "slow.txt";
  WriteAll(target, "old");
  {
    const GameThreadScope game(cpu());
    GuestHTTPClient client(sandbox_);
    client.downloadFile(server_.Url("/slow"), target.string());
    // The download runs asynchronously, so the client is still ACTIVE right after the call.
    EXPECT_EQ(client.getStatus(), ostrel::HTTPClient::ACTIVE);
    client.reset();
    EXPECT_EQ(client.getStatus(), ostrel::HTTPClient::IDLE);
  }  // the destructor of a stopped client does nothing more
  // Nothing late may land.
  Pump([] { return false; }, {}, std::chrono::milliseconds(500));
  // 500 ms is longer than /slow's roughly 200 ms body, so a write that escaped the cancel would
  // have landed by now.
  EXPECT_EQ(ReadAll(target), "old");
}

class RecordingListener : public ostrel::HTTPClientListener {
 public:
  // Copies the delivered bytes into strings, because the buffer is only read during the call.
  void postFinished(const uint8_t* bytes, int32_t length) override {
    posts.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  void getFinished(const uint8_t* bytes, int32_t length) override {
    gets.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  }
  std::vector<std::string> posts, gets;
};

TEST_F(HttpLoopback, APostAndAGetReachTheirListener) {
  RecordingListener listener;
  GuestHTTPClient post(sandbox_), get(sandbox_), refused(sandbox_);
  server_.files["g.txt"] = "got it";
  {
    const GameThreadScope game(cpu());
    const std::string body = "open_udid=1&appid=vantic";
    post.post(server_.Url("/echo"), std::vector<uint8_t>(body.begin(), body.end()), &listener);
    get.get(server_.Url("/files/g.txt"), &listener);
    refused.post(server_.Url("/files/none"), {}, &listener);  // a 404: failed, no listener call
  }
  ASSERT_TRUE(Pump([&] {
    // Waits until none of the three reports status 1.
    return post.getStatus() != 1 && get.getStatus() != 1 && refused.getStatus() != 1;
  }));
  EXPECT_EQ(post.getStatus(), ostrel::HTTPClient::FINISHED);
  EXPECT_EQ(refused.getStatus(), ostrel::HTTPClient::FAILED);
  // Only the echo reaches `posts`: the 404 POST must not call its listener.
  EXPECT_EQ(listener.posts, std::vector<std::string>{"echo:open_udid=1&appid=vantic"});
  EXPECT_EQ(listener.gets, std::vector<std::string>{"got it"});
}

TEST_F(HttpLoopback, EventLogsUploadOneAtATimeDeletedOn200KeptAndRetriedLaterOn500) {
  const fs::path logs = sandbox_ / "logs";
  // log_current.sce has no "ready_" prefix and has to survive every upload (checked below).
  WriteAll(logs / "log_current.sce", "current");
  WriteAll(logs / "ready_log00.sce", "first");
  WriteAll(logs / "ready_log03.sce", "second");
  LogUploadServices services(sandbox_);

  // The first upload is refused, to exercise the failure and back-off path.
  server_.uploadStatus = 500;
  {
    const GameThreadScope game(cpu());
    services.initiateLogUpload(server_.Url("/upload").c_str(), logs.string().c_str());
    EXPECT_TRUE(LogUploadActive());
    // A second call while one runs starts nothing.
    services.initiateLogUpload(server_.Url("/upload").c_str(), logs.string().c_str());
  }
  // One failure ends the run: both ready files stay, and only one request reached the server.
  ASSERT_TRUE(Pump([] { return LogUploadFailures() == 1; }));
  EXPECT_TRUE(fs::exists(logs / "ready_log00.sce"));
  EXPECT_TRUE(fs::exists(logs / "ready_log03.sce"));
  // No retry at once: within the back-off nothing more is sent.
  {
    const GameThreadScope game(cpu());
    services.initiateLogUpload(server_.Url("/upload").c_str(), logs.string().c_str());
    EXPECT_FALSE(LogUploadActive());
  }
  EXPECT_EQ(server_.Locked<size_t>([&] { return server_.uploads.size(); }), 1u);

  // Once the delay has passed, the frame's retry sends again; 200 deletes each file in turn.
  server_.uploadStatus = 200;
  // Each round's frame calls UpdateLogUpload, which resends once the delay has passed. The first
  // delay of 2 s fits well inside Pump's 10 s limit.
  ASSERT_TRUE(Pump([&] { return !fs::exists(logs / "ready_log00.sce") &&
                                !fs::exists(logs / "ready_log03.sce"); },
                   [&] { UpdateLogUpload(cpu()); }));
  EXPECT_TRUE(fs::exists(logs / "log_current.sce"));
  // A maximum of 1 shows the files went up strictly one after another.
  EXPECT_EQ(server_.maxUploading.load(), 1);
  const std::vector<std::string> uploads = server_.Locked<std::vector<std::string>>(
      [&] { return server_.uploads; });
  // Three requests: the refused file, its retry, and the second file.
  ASSERT_EQ(uploads.size(), 3u);
  EXPECT_EQ(uploads[0], uploads[1]);  // the refused file again
  for (const std::string& ts :
       server_.Locked<std::vector<std::string>>([&] { return server_.timestamps; })) {
    EXPECT_GT(ts.size(), 12u);
    EXPECT_EQ(ts.find_first_not_of("0123456789"), std::string::npos) << ts;
  }
  // The back-off grows and is bounded.
  EXPECT_EQ(UploadRetryDelaySeconds(1), 2.0);
  EXPECT_EQ(UploadRetryDelaySeconds(2), 4.0);
  EXPECT_EQ(UploadRetryDelaySeconds(30), 300.0);
}

// The content update: a local content folder and its fingerprint, a server fingerprint with two
// changed files and a new one.
class ContentUpdateLoopback : public HttpLoopback {
 protected:
  // Seeds a local content folder whose fingerprint lists three files with master hash "old".
  // Updated assets are switched on, so reads prefer an updated copy when one exists.
  ContentUpdateLoopback() {
    WriteAll(content_ / "a.csv", "A,old");
    WriteAll(content_ / "b.csv", "B,old");
    WriteAll(content_ / "keep.csv", "K");
    WriteAll(content_ / "fingerprint.json", Fingerprint("old", {{"a.csv", Sha("A,old")},
                                                                {"b.csv", Sha("B,old")},
                                                                {"keep.csv", Sha("K")}}));
    ostrel::ResourceManager::init(new ostrel::DataLoaderFactory(), content_.string().c_str());
    ostrel::ResourceManager::setUseUpdatedAssets(true);
    LoadFingerprint();
  }
  // The resource manager is static and must be torn down before the next test inits it again.
  ~ContentUpdateLoopback() override { ostrel::ResourceManager::destroy(); }

  // fileSha1 takes a path, so the text goes through a scratch file.
  static std::string Sha(const std::string& text) {
    // One scratch file per process: test programs run side by side.
    const fs::path scratch = fs::temp_directory_path() /
                             ("varko_content_update_sha_" + std::to_string(::getpid()));
    WriteAll(scratch, text);
    std::string sha = ostrel::ContentUpdate::fileSha1(scratch.string());
    fs::remove(scratch);
    return sha;
  }
  // Builds the fingerprint JSON without escaping. For example, Fingerprint("old", {{"k", "x"}})
  // gives {"sha": "old", "version": "1.0.0", "files": [{"file": "k", "sha": "x"}]}.
  static std::string Fingerprint(const std::string& master,
                                 const std::vector<std::pair<std::string, std::string>>& files) {
    std::string text = "{\"sha\": \"" + master + "\", \"version\": \"1.0.0\", \"files\": [";
    for (size_t i = 0; i < files.size(); ++i) {
      text += (i ? ", " : "") + std::string("{\"file\": \"") + files[i].first + "\", \"sha\": \"" +
              files[i].second + "\"}";
    }
    return text + "]}";
  }
  // Queues only the fingerprint file and loads the queue synchronously until it is empty, so the
  // master hash is known before any test code runs.
  static void LoadFingerprint() {
    ostrel::ResourceListener listener;
    listener.addFile(ostrel::ResourceManager::kFingerprintFile);
    listener.startLoading();
    while (ostrel::ResourceManager::getQueuedCount() > 0) ostrel::ResourceManager::loadNextResource();
  }

  // Members are built before the constructor body, so this context exists before
  // ResourceManager::init.
  ostrel::EngineContext context_;
};

TEST_F(ContentUpdateLoopback, DownloadsChangedAndNewFilesVerifiesThemAndRestarts) {
  EXPECT_EQ(Sha("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  const std::map<std::string, std::string> served = {
      {"a.csv", "A,new"}, {"b.csv", "B,new"}, {"c/new.csv", "C"}};
  // Files are served under the new master hash "new", matching the content server's
  // "<hash>/<name>" keys.
  for (const auto& [name, text] : served) server_.content["new/" + name] = text;
  const std::string fingerprint = Fingerprint(
      "new", {{"a.csv", Sha("A,new")}, {"b.csv", Sha("B,new")}, {"keep.csv", Sha("K")},
              {"c/new.csv", Sha("C")}});
  int restarts = 0, drops = 0;
  ostrel::ContentUpdate::Services services;
  services.restart = [&] { ++restarts; };
  services.dropContent = [&] { ++drops; };
  ostrel::ContentUpdate update(services);
  {
    const GameThreadScope game(cpu());
    ASSERT_TRUE(update.start(std::make_unique<ostrel::String>(fingerprint.c_str()),
                             std::make_unique<ostrel::String>(server_.Url("/content").c_str())));
    // A second start while it runs is refused.
    EXPECT_FALSE(update.start(std::make_unique<ostrel::String>(fingerprint.c_str()),
                              std::make_unique<ostrel::String>(server_.Url("/content").c_str())));
  }
  // keep.csv keeps its hash, so only a.csv, b.csv and the new c/new.csv count as changed: 3.
  EXPECT_EQ(update.getChangedFiles().size(), 3);
  EXPECT_EQ(update.getProgress(), 0.0f);
  // Each round's frame advances the update. The restart callback firing marks the end.
  ASSERT_TRUE(Pump([&] { return restarts > 0; }, [&] { update.update(); }));
  EXPECT_EQ(update.getState(), ostrel::ContentUpdate::kFinished);
  EXPECT_EQ(drops, 1);
  const fs::path updated = sandbox_ / "updated";
  for (const auto& [name, text] : served) {
    EXPECT_EQ(ReadAll(updated / name), text) << name;
    EXPECT_EQ(ostrel::ContentUpdate::fileSha1((updated / name).string()), Sha(text));
  }
  // Unchanged files are not copied into the updated folder.
  EXPECT_FALSE(fs::exists(updated / "keep.csv"));
  // The server's fingerprint is stored byte for byte.
  EXPECT_EQ(ReadAll(updated / "fingerprint.json"), fingerprint);
  // After the restart the resource manager reads the updated copies.
  LoadFingerprint();
  // Reading the fingerprint again now yields the updated copy's master hash.
  EXPECT_EQ(std::string(ostrel::ResourceManager::getMasterHash().c_str()), "new");
}

TEST_F(ContentUpdateLoopback, RefusesUnsafeNamesOrAMissingURLAndWritesNothing) {
  // Because Fingerprint doesn't escape, the third name reaches the JSON as csv\\x.csv, which
  // decodes to csv\x.csv with one backslash. The last case has a valid name but no URL.
  const struct {
    const char* name;
    bool withUrl;
  } cases[] = {{"../x", true}, {"/abs.csv", true}, {"csv\\\\x.csv", true}, {"a.csv", false}};
  for (const auto& c : cases) {
    const std::string fingerprint =
        Fingerprint("new", {{"a.csv", Sha("A,new")}, {c.name, Sha("x")}});
    int restarts = 0;
    ostrel::ContentUpdate::Services services;
    services.restart = [&] { ++restarts; };
    ostrel::ContentUpdate update(services);
    const GameThreadScope game(cpu());
    EXPECT_FALSE(update.start(
        std::make_unique<ostrel::String>(fingerprint.c_str()),
        c.withUrl ? std::make_unique<ostrel::String>(server_.Url("/content").c_str()) : nullptr))
        << c.name;
    // An update step after a refused start must leave the state at kNone.
    update.update();
    EXPECT_EQ(update.getState(), ostrel::ContentUpdate::kNone) << c.name;
    EXPECT_EQ(restarts, 0) << c.name;
    EXPECT_FALSE(fs::exists(sandbox_ / "updated" / "fingerprint.json")) << c.name;
    // Neither the final folder's fingerprint nor a staging folder may appear.
    EXPECT_FALSE(fs::exists(sandbox_ / "updated.incoming")) << c.name;
  }
}

// The same update against the game server's content endpoint, with the URL the server sends
// in its code-7 login refusal.
TEST_F(ContentUpdateLoopback, DownloadsFromTheGameServersContentEndpoint) {
  const fs::path served = dir_.path() / "server-content";
  const std::map<std::string, std::string> files = {
      {"a.csv", "A,new"}, {"b.csv", "B,new"}, {"c/new.csv", "C"}, {"keep.csv", "K"}};
  for (const auto& [name, text] : files) {
    fs::create_directories((served / name).parent_path());
    WriteAll(served / name, text);
  }
  // Serves the files in `served` under master hash "new"; port 0 on start picks a free port.
  varko::server::ContentHttpServer endpoint(served.string(), "new");
  ASSERT_TRUE(endpoint.start("127.0.0.1", 0));
  const std::string fingerprint = Fingerprint(
      "new", {{"a.csv", Sha("A,new")}, {"b.csv", Sha("B,new")}, {"keep.csv", Sha("K")},
              {"c/new.csv", Sha("C")}});
  int restarts = 0;
  ostrel::ContentUpdate::Services services;
  services.restart = [&] { ++restarts; };
  ostrel::ContentUpdate update(services);
  {
    const GameThreadScope game(cpu());
    // Only the endpoint's root URL is given; the update appends its own paths.
    ASSERT_TRUE(update.start(
        std::make_unique<ostrel::String>(fingerprint.c_str()),
        std::make_unique<ostrel::String>(
            ("http://127.0.0.1:" + std::to_string(endpoint.port())).c_str())));
  }
  ASSERT_TRUE(Pump([&] { return restarts > 0; }, [&] { update.update(); }));
  EXPECT_EQ(update.getState(), ostrel::ContentUpdate::kFinished);
  for (const char* name : {"a.csv", "b.csv", "c/new.csv"}) {
    EXPECT_EQ(ReadAll(sandbox_ / "updated" / name), files.at(name)) << name;
  }
}

TEST_F(HttpLoopback, TheInstallReportIsPostedOnceAndNotOnASecondStart) {
  const std::string url = server_.Url("/tracking/login");
  {
    const GameThreadScope game(cpu());
    ostrel::InstallReport first(url);
    first.trackInstallOnce();
    // A second call in the same start sends nothing more.
    first.trackInstallOnce();  // the same start: nothing more
    ASSERT_NE(first.getClient(), nullptr);
    ASSERT_TRUE(Pump([&] { return first.getClient()->getStatus() != 1; }));
    EXPECT_EQ(first.getClient()->getStatus(), ostrel::HTTPClient::FINISHED);
  }
  {
    const GameThreadScope game(cpu());
    // A new report reads the "appInstalled" flag stored by the first one (checked at the end) and
    // makes no client.
    ostrel::InstallReport second(url);  // the next start of the application
    second.trackInstallOnce();
    EXPECT_EQ(second.getClient(), nullptr);
  }
  const std::vector<std::string> reports =
      server_.Locked<std::vector<std::string>>([&] { return server_.reports; });
  ASSERT_EQ(reports.size(), 1u);
  // The body combines the device answers: SHARED as open_udid, UNIQUE as udid, and en2's MAC
  // address.
  EXPECT_EQ(reports[0],
            "open_udid=SHARED&appid=vantic&platform=iOS&udid=UNIQUE&mac_address=02:00:00:00:00:0A");
  EXPECT_EQ(platform_->keyValueStore().load("appInstalled"), std::optional<std::string>("TRUE"));
}

}  // namespace
}  // namespace guest::http
