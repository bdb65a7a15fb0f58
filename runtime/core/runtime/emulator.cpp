#include "runtime/core/runtime/emulator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "runtime/core/runtime/log.h"

namespace emu2 {

namespace {

// Where the sandbox and the shipped content live on this host.
void SetHostRoots(EmulatorConfig& config) {
  namespace fs = std::filesystem;
  auto env = [](const char* name) -> std::string {
    const char* value = std::getenv(name);
    return value ? value : "";
  };
  if (std::string sandbox = env("VARKO_SANDBOX"); !sandbox.empty()) {
    config.sandbox_root = sandbox;
  } else if (std::string data = env("XDG_DATA_HOME"); !data.empty() && data.front() == '/') {
    config.sandbox_root = fs::path(data) / "varkorealm" / "sandbox";
  } else if (std::string home = env("HOME"); !home.empty()) {
    config.sandbox_root = fs::path(home) / ".local" / "share" / "varkorealm" / "sandbox";
  }

  // The shipped content: $VARKO_CONTENT, else the build's compiled content (build/content beside
  // build/app), else a content folder one or two levels up. The engine's host platform follows
  // the same rule, so both find the same folder.
  if (std::string content = env("VARKO_CONTENT"); !content.empty()) {
    config.resource_root = content;
    return;
  }
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  for (const char* marker : {"sc", ""}) {
    for (const char* up : {"..", "../.."}) {
      const fs::path content = (exe.parent_path() / up / "content").lexically_normal();
      if (fs::is_directory(content / marker, ec)) {
        config.resource_root = content;
        return;
      }
    }
  }
}

struct HostBackends {
  std::mutex mutex;
  UIKitHost* uikit_host = nullptr;
  GLBackend* gl_backend = nullptr;
  AudioHost* audio_host = nullptr;
};

HostBackends& RegisteredBackends() {
  static HostBackends backends;
  return backends;
}

}  // namespace

namespace emulator_detail {

// Set by the boot; read by every import that needs the Emulator.
constinit std::atomic<Emulator*> booted{nullptr};

void NoBootedEmulator() {
  spdlog::critical("[emu2] an import ran with no booted Emulator — aborting");
  FlushLogs();
  std::abort();
}

}  // namespace emulator_detail

void SetHostBackends(UIKitHost* uikit_host, GLBackend* gl_backend, AudioHost* audio_host) {
  HostBackends& backends = RegisteredBackends();
  std::lock_guard lock(backends.mutex);
  backends.uikit_host = uikit_host;
  backends.gl_backend = gl_backend;
  backends.audio_host = audio_host;
}

EmulatorConfig MakeEmulatorConfig() {
  EmulatorConfig config;
  SetHostRoots(config);
  HostBackends& backends = RegisteredBackends();
  std::lock_guard lock(backends.mutex);
  config.uikit_host = backends.uikit_host;
  config.gl_backend = backends.gl_backend;
  config.audio_host = backends.audio_host;
  return config;
}

ThunkArea::ThunkArea(uint8_t* memory_base) : mem_(memory_base) {
  address_by_key_.max_load_factor(1.0f);
  key_by_address_.max_load_factor(1.0f);
}

uint32_t ThunkArea::Allocate(uint32_t key) {
  std::lock_guard lock(mutex_);
  if (auto it = address_by_key_.find(key); it != address_by_key_.end()) return it->second;
  if (end_ - next_ < kThunkSize) {
    spdlog::error("[emu2] thunk area full; no thunk for key {}", key);
    return 0;
  }
  const uint32_t address = next_;
  next_ += kThunkSize;
  address_by_key_.emplace(key, address);
  key_by_address_.emplace(address, key);
  return address;
}

uint32_t ThunkArea::AddressOf(uint32_t key) const {
  std::lock_guard lock(mutex_);
  auto it = address_by_key_.find(key);
  return it == address_by_key_.end() ? 0 : it->second;
}

bool ThunkArea::KeyOf(uint32_t address, uint32_t* key) const {
  std::lock_guard lock(mutex_);
  auto it = key_by_address_.find(address);
  if (it == key_by_address_.end()) return false;
  *key = it->second;
  return true;
}

uint32_t ThunkArea::next() const {
  std::lock_guard lock(mutex_);
  return next_;
}

Emulator::Emulator(EmulatorConfig config)
    : sandbox_root_(std::move(config.sandbox_root)),
      resource_root_(std::move(config.resource_root)),
      uikit_host_(config.uikit_host),
      gl_backend_(config.gl_backend),
      audio_host_(config.audio_host),
      reservation_(),
      mem_(reservation_.base()),
      heap_(mem_),
      thunks_(mem_) {
  selectors_.max_load_factor(1.0f);
  // Later file operations report their own failures, so a failure here is ignored.
  if (!sandbox_root_.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(sandbox_root_, ec);
  }
}

Emulator::~Emulator() {
  // An import on this thread must not reach an Emulator that is gone.
  Emulator* self = this;
  emulator_detail::booted.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void SetBootedEmulator(Emulator* emulator) {
  emulator_detail::booted.store(emulator, std::memory_order_release);
}

uint32_t InternSelector(Emulator& emulator, const char* name, uint64_t length) {
  if (length >= UINT32_MAX) return 0;  // no room for the copy and its NUL in a u32 size
  if (name == nullptr) length = 0;
  const std::string_view key(name ? name : "", length);
  std::lock_guard lock(emulator.selector_mutex_);
  if (auto it = emulator.selectors_.find(key); it != emulator.selectors_.end()) return it->second;
  // A new name is copied before the heap is asked: the name may lie in guest memory.
  std::string copy(key);
  const uint32_t address = emulator.heap_.Allocate(static_cast<uint32_t>(length) + 1);
  if (address == 0) return 0;
  if (length != 0) std::memcpy(emulator.mem_ + address, copy.data(), length);
  emulator.mem_[address + length] = 0;
  emulator.selectors_.emplace(std::move(copy), address);
  return address;
}

}  // namespace emu2
