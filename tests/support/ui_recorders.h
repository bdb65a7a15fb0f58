// Recording doubles for the UI tests (header-only: they need the client, which the support
// library does not link): a command queue that keeps every queued command with its encoded
// bytes, a message sender that keeps every sent message's type and encoded body, a popup host
// over the game's own PopupList rules that also logs what was asked of it. (A recording sound
// player is tests/client/world/fx_test_support.h's RecordingSoundPlayer.)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/gui/popup_host.h"
#include "client/gui/text_box_base.h"
#include "client/gui/ui_actions.h"
#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_manager.h"
#include "logic/message/pelagon_message.h"

namespace ostrel::test {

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
