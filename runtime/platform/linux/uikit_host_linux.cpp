#include "runtime/platform/linux/uikit_host_linux.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/runtime/log.h"
#include "runtime/platform/linux/composed_characters.h"
#include "runtime/platform/linux/host_view.h"
#include "runtime/platform/linux/main_queue.h"

namespace emu2 {

GameSize ComputeGameSize(float screen_width, float screen_height, float screen_scale, bool pad) {
  float a = 2.0f, long_side = 480.0f, short_side = 320.0f;
  if (screen_width > 0 && screen_height > 0 && screen_scale > 0) {
    a = screen_scale > 2.0f ? 2.0f : screen_scale;
    long_side = std::max(screen_width, screen_height);
    short_side = std::min(screen_width, screen_height);
  }
  const float g = pad ? 1.0f : 2.0f;
  const float r = pad ? 1.3333334f : 1.5f;
  float w = a * long_side, h = a * short_side;
  if (w / h >= r) {
    w = h * r;  // the screen is wider than the game
  } else {
    h = w / r;
  }
  return GameSize{w / g, h / g, g};
}

LinuxUIKitHost::LinuxUIKitHost(LinuxUIKitConfig config) : config_(std::move(config)) {
  InstallLogger();
  const float scale = config_.screen_scale;
  const bool screen = config_.window_width > 0 && config_.window_height > 0 && scale > 0;
  const GameSize game = screen ? ComputeGameSize(static_cast<float>(config_.window_width) / scale,
                                                 static_cast<float>(config_.window_height) / scale,
                                                 scale, config_.pad)
                               : ComputeGameSize(0, 0, 0, config_.pad);
  pad_ = config_.pad;
  screen_scale_ = game.scale;
  game_width_ = game.width;
  game_height_ = game.height;
  if (config_.max_frames_per_second > 0) max_fps_ = config_.max_frames_per_second;
  if (config_.main_queue == nullptr) config_.main_queue = &ProcessMainQueue();
}

void LinuxUIKitHost::SetKeyboardVisible(bool visible) {
  auto toggle = [this, visible] {
    LinuxHostView* view = host_view_.load(std::memory_order_acquire);
    if (view == nullptr) return;
    if (visible) {
      view->BecomeFirstResponder();
    } else {
      view->ResignFirstResponder();
    }
  };
  if (config_.headless) {
    toggle();
  } else {
    config_.main_queue->Post(toggle);
  }
}

AlertRequest LinuxUIKitHost::MakeAlertRequest(std::string_view title, std::string_view message,
                                              std::string_view cancel_title,
                                              std::span<const std::string_view> other_titles) {
  AlertRequest request;
  if (IsValidUtf8(title)) request.title = title;
  if (IsValidUtf8(message)) request.message = message;
  if (!cancel_title.empty()) request.buttons.push_back(ToValidUtf8(cancel_title));
  // Every other title is a button, an empty one included: the guest numbers them all, so
  // leaving one out would report every later button as its neighbour.
  for (std::string_view other : other_titles) request.buttons.push_back(ToValidUtf8(other));
  if (request.buttons.empty()) request.buttons.push_back("OK");
  return request;
}

int32_t LinuxUIKitHost::ShowModalAlert(std::string_view title, std::string_view message,
                                       std::string_view cancel_title,
                                       std::span<const std::string_view> other_titles) {
  const AlertRequest request = MakeAlertRequest(title, message, cancel_title, other_titles);
  const auto count = static_cast<int32_t>(request.buttons.size());
  if (config_.headless) {
    const int32_t answer =
        config_.headless_alert_button >= 0 && config_.headless_alert_button < count
            ? config_.headless_alert_button
            : 0;
    spdlog::info("[emu2] alert \"{}\": \"{}\" answered with button {} \"{}\"", request.title,
                 request.message, answer, request.buttons[static_cast<size_t>(answer)]);
    return answer;
  }
  // Waiting on the main thread for work queued to the main thread would never end.
  if (config_.main_queue->OnMainThread()) return 0;
  const int32_t tapped = ShowOnMainThread(request);
  return tapped >= 0 && tapped < count ? tapped : 0;
}

namespace {

// The hand-over of one alert between the waiting thread and the main thread.
struct AlertState {
  enum class Phase { kQueued, kShowing, kDone, kAbandoned };
  std::mutex mutex;
  std::condition_variable changed;
  Phase phase = Phase::kQueued;
  int32_t result = -1;

  void Finish(Phase from, Phase to, int32_t value) {
    {
      std::lock_guard lock(mutex);
      if (phase != from) return;
      phase = to;
      result = value;
    }
    changed.notify_all();
  }
};

// Destroyed with the last copy of the queued task: when the task was dropped without running
// (the queue was closed), the waiting thread is released at once.
struct DropGuard {
  explicit DropGuard(std::shared_ptr<AlertState> s) : state(std::move(s)) {}
  DropGuard(const DropGuard&) = delete;
  DropGuard& operator=(const DropGuard&) = delete;
  std::shared_ptr<AlertState> state;
  ~DropGuard() { state->Finish(AlertState::Phase::kQueued, AlertState::Phase::kAbandoned, -1); }
};

}  // namespace

int32_t LinuxUIKitHost::ShowOnMainThread(const AlertRequest& request) {
  auto state = std::make_shared<AlertState>();
  auto presenter = config_.alert_presenter;
  if (!presenter) {
    SDL_Window* parent = config_.alert_parent;
    presenter = [parent](const AlertRequest& r) { return ShowSdlMessageBox(r, parent); };
  }
  {
    auto guard = std::make_shared<DropGuard>(state);
    config_.main_queue->Post([state, guard, request, presenter] {
      {
        std::lock_guard lock(state->mutex);
        if (state->phase != AlertState::Phase::kQueued) return;  // the waiter gave up
        state->phase = AlertState::Phase::kShowing;
      }
      const int32_t tapped = presenter(request);
      state->Finish(AlertState::Phase::kShowing, AlertState::Phase::kDone, tapped);
    });
  }

  std::unique_lock lock(state->mutex);
  const bool picked_up = state->changed.wait_for(lock, config_.alert_pickup_timeout, [&] {
    return state->phase != AlertState::Phase::kQueued;
  });
  if (!picked_up) {
    state->phase = AlertState::Phase::kAbandoned;
    lock.unlock();
    spdlog::error("[emu2] LinuxUIKitHost: alert \"{}\" not shown: the main loop did not take it",
                  request.title);
    return -1;
  }
  // Once on the main thread, the message box returns when a button is tapped or it fails.
  state->changed.wait(lock, [&] { return state->phase != AlertState::Phase::kShowing; });
  if (state->phase == AlertState::Phase::kAbandoned) {
    spdlog::error("[emu2] LinuxUIKitHost: alert \"{}\" not shown: the main loop has stopped",
                  request.title);
  }
  return state->result;
}

namespace {

// The code points of UTF-8 text (every byte that does not continue a sequence starts one).
size_t CodePoints(std::string_view text) {
  size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// The bytes of `text`'s first `count` code points.
size_t PrefixBytes(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
  }
  return at;
}

// The parts of `text` between the separators (an empty part between two separators in a row).
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::string WrapAlertMessage(std::string_view message, size_t columns) {
  if (columns == 0) return std::string(message);
  std::string out;
  bool firstLine = true;
  for (const std::string_view given : SplitAt(message, '\n')) {
    if (!firstLine) out += '\n';
    firstLine = false;
    size_t line = 0;  // code points on the line being written
    bool firstWord = true;
    for (std::string_view word : SplitAt(given, ' ')) {
      const size_t length = CodePoints(word);
      if (!firstWord) {
        if (line + 1 + length <= columns) {
          out += ' ';
          ++line;
        } else {
          out += '\n';
          line = 0;
        }
      }
      firstWord = false;
      if (length > columns) {
        // A word longer than a line starts a line and goes in pieces of a line each.
        if (line > 0) out += '\n';
        while (CodePoints(word) > columns) {
          const size_t cut = PrefixBytes(word, columns);
          out.append(word.substr(0, cut));
          out += '\n';
          word = word.substr(cut);
        }
        line = 0;
      }
      out.append(word);
      line += CodePoints(word);
    }
  }
  return out;
}

int32_t ShowSdlMessageBox(const AlertRequest& request, SDL_Window* parent) {
  std::vector<SDL_MessageBoxButtonData> buttons(request.buttons.size());
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i].flags = 0;
    buttons[i].buttonid = static_cast<int>(i);
    buttons[i].text = request.buttons[i].c_str();
  }
  buttons.front().flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  buttons.back().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  SDL_MessageBoxData data{};
  data.flags = SDL_MESSAGEBOX_INFORMATION;
  data.window = parent;
  data.title = request.title.c_str();
  const std::string message = WrapAlertMessage(request.message);
  data.message = message.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int tapped = -1;
  if (SDL_ShowMessageBox(&data, &tapped) != 0) {
    spdlog::error("[emu2] LinuxUIKitHost: message box failed: {}", SDL_GetError());
    return -1;
  }
  return tapped;
}

}  // namespace emu2
