// Doubles for the UI tests (header-only: they need the client, which the support library does
// not link): the game as a screen reads it (FakeGameView), a command queue that keeps every
// queued command with its encoded bytes, a message sender that keeps every sent message's type
// and encoded body, a popup host over the game's own PopupList rules that also logs what was
// asked of it. (A recording sound player is tests/client/world/fx_test_support.h's
// RecordingSoundPlayer.)
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/gui/game_view.h"
#include "client/gui/popup_host.h"
#include "client/gui/text_box_base.h"
#include "client/gui/ui_actions.h"
#include "common/ostrel/byte_stream.h"
#include "common/ostrel/engine_context.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/pelagon_message.h"

namespace ostrel::test {

// The game as the screens under test read it, the current GameView while it lives (unless made
// with current false, for a screen that is handed its view): the level of
// `level` or of `game`, `avatar` in place of the level's player (none with `noPlayer`), texts from
// `texts` (else `text(id)` when given, else the id itself), the ids of `missingTexts` unknown to
// the string table, no clip of the exports in `missingClips`, other clips from `clips` when given,
// and the stage's size when given (0: the base view's).
class FakeGameView : public GameView {
 public:
  explicit FakeGameView(bool current = true) {
    if (current) m_current.emplace(this);
  }
  LogicLevel* getLevel() override {
    if (level != nullptr) return level;
    return game != nullptr ? game->getLevel() : nullptr;
  }
  LogicAvatar* getPlayerAvatar() override {
    if (noPlayer) return nullptr;
    return avatar != nullptr ? avatar : GameView::getPlayerAvatar();
  }
  String getText(const char* textId) override {
    auto found = texts.find(textId);
    if (found != texts.end()) return String(found->second.c_str());
    return text ? text(textId) : String(textId);
  }
  bool hasText(const char* textId) override { return missingTexts.count(textId) == 0; }
  MovieClip* getMovieClip(const char* file, const char* exportName, bool localized) override {
    if (exportName != nullptr && missingClips.count(exportName) != 0) return nullptr;
    if (clips) return clips(file, exportName, localized);
    return GameView::getMovieClip(file, exportName, localized);
  }
  int32_t getStageWidth() override {
    return stageWidth > 0 ? stageWidth : GameView::getStageWidth();
  }
  int32_t getStageHeight() override {
    return stageHeight > 0 ? stageHeight : GameView::getStageHeight();
  }

  LogicGameMode* game = nullptr;  // not owned
  LogicLevel* level = nullptr;    // not owned; null: the game's
  LogicAvatar* avatar = nullptr;  // not owned; null: the level's player
  bool noPlayer = false;          // no player avatar at all
  std::map<std::string, std::string> texts;
  std::function<String(const char* textId)> text;
  std::set<std::string> missingTexts;
  std::set<std::string> missingClips;
  std::function<MovieClip*(const char* file, const char* exportName, bool localized)> clips;
  int32_t stageWidth = 0;
  int32_t stageHeight = 0;

 private:
  std::optional<ContextInstance<GameView>> m_current;
};

// A FakeGameView whose player is whatever a test's owned avatar is at the time (the test may
// replace it).
class OwnedAvatarView : public FakeGameView {
 public:
  explicit OwnedAvatarView(const std::unique_ptr<LogicClientAvatar>& owned) : m_owned(owned) {}
  LogicAvatar* getPlayerAvatar() override { return m_owned.get(); }

 private:
  const std::unique_ptr<LogicClientAvatar>& m_owned;
};

// Every queued command in order: its type and its wire form (int type id, then the body, as
// LogicCommandManager::encodeCommand writes it). The commands are kept (and released at the end)
// so a test can look at them.
class RecordingCommandQueue : public CommandQueue {
 public:
  struct Entry {
    int32_t type;
    std::vector<uint8_t> bytes;
    LogicCommand* command;
  };
  ~RecordingCommandQueue() override {
    for (Entry& e : entries) LogicCommand::release(e.command);
  }
  void addCommand(LogicCommand* command) override {
    if (command == nullptr) return;
    ByteStream stream;
    LogicCommandManager::encodeCommand(stream, command);
    const uint8_t* data = stream.getByteArray();
    entries.push_back(
        {command->getCommandType(),
         data ? std::vector<uint8_t>(data, data + stream.getLength()) : std::vector<uint8_t>(),
         command});
  }
  std::vector<Entry> entries;
};

// Every sent message in order: its type and its encoded body. The messages are released at once.
class RecordingMessageSender : public MessageSender {
 public:
  struct Entry {
    int32_t type;
    std::vector<uint8_t> body;
  };
  void sendMessage(PelagonMessage* message) override {
    if (message == nullptr) return;
    message->encode();
    Entry entry{message->getMessageType(), {}};
    if (const ByteStream* stream = message->getByteStream()) {
      const uint8_t* data = stream->getByteArray();
      if (data != nullptr) entry.body.assign(data, data + message->getEncodingLength());
    }
    entries.push_back(std::move(entry));
    message->destruct();
    delete message;
  }
  std::vector<Entry> entries;
};

// A popup host with the game's rules (PopupList), logging each request as a line: "show <type>
// shown|refused", "hide <type>", "closeAll".
class FakePopupHost : public PopupHost {
 public:
  explicit FakePopupHost(Sprite* layer = nullptr) : popups(layer) {}
  bool showPopup(TextBoxBase* popup, bool show, bool centre) override {
    if (popup == nullptr) return false;
    const int32_t type = popup->getPopupType();
    const bool shown = popups.showPopup(popup, show, centre);
    log.push_back((show ? "show " : "hide ") + std::to_string(type) +
                  (show ? (shown ? " shown" : " refused") : ""));
    return shown;
  }
  TextBoxBase* getOpenPopup(int32_t popupType) const override {
    return popups.getOpenPopup(popupType);
  }
  bool isModalPopupOpen() const override { return popups.isModalPopupOpen(); }
  void closePopups() override {
    log.push_back("closeAll");
    popups.closePopups();
  }
  void update(float dt) { popups.update(dt); }

  PopupList popups;
  std::vector<std::string> log;
};

}  // namespace ostrel::test
