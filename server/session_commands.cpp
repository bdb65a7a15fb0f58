// The session's server commands (session_commands.h).
#include "server/session_commands.h"

#include <algorithm>
#include <memory>

#include "common/ostrel/byte_stream.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_command_manager.h"
#include "logic/command/logic_server_commands.h"
#include "logic/message/home_messages.h"
#include "server/alliances.h"
#include "server/session_helpers.h"

namespace varko::server {

using namespace ostrel;

namespace {

using CommandPtr = std::unique_ptr<LogicCommand, void (*)(LogicCommand*)>;

Bytes encodeCommandBytes(LogicCommand* command) {
  ByteStream stream;
  LogicCommandManager::encodeCommand(stream, command);
  const uint8_t* data = stream.getByteArray();
  return Bytes(data, data + stream.getOffset());
}

// The command the bytes hold (encodeCommand form), or null.
CommandPtr decodeCommandBytes(const Bytes& bytes) {
  std::unique_ptr<ByteStream> stream = streamOf(bytes.data(), bytes.size());
  CommandPtr command(LogicCommandManager::decodeCommand(*stream), &LogicCommand::release);
  if (command != nullptr && stream->hasReadError()) command.reset();
  return command;
}

}  // namespace

SessionCommands::SessionCommands(Session& session) : SessionPart(session) {}

SessionCommands::~SessionCommands() = default;

int32_t SessionCommands::issue(int64_t account, LogicServerCommand* command,
                               PelagonMessage* carrier, bool replacesOlder) {
  CommandPtr owned(command, &LogicCommand::release);
  const int32_t id = context().nextCommandId.fetch_add(1);
  command->setId(id);
  Bytes bytes = encodeCommandBytes(command);
  batch().commands.push_back(ServerCommandRecord{id, account, bytes, replacesOlder});
  if (carrier != nullptr) sendTo(account, carrier);
  // The command's message is its encoded form (AvailableServerCommandMessage).
  const Mail available{AvailableServerCommandMessage::kMessageType, 0, bytes};
  if (account == accountId()) {
    remember(id, std::move(bytes), command);
    // Outside the home the command waits for the next one (it is given again there).
    if (phase() == Session::Phase::kHome) sendFrame(available);
    return id;
  }
  sendTo(account, available);
  return id;
}

void SessionCommands::remember(int32_t id, Bytes command, const LogicCommand* decoded) {
  Given given;
  // The codec's answer: the type of the command the bytes hold, none when they do not decode.
  given.type = decoded != nullptr ? decoded->getCommandType() : 0;
  given.command = std::move(command);
  if (decoded != nullptr && decoded->getCommandType() == LogicDiamondsAddedCommand::kType) {
    given.diamonds = static_cast<const LogicDiamondsAddedCommand*>(decoded)->getAmount();
  }
  if (decoded != nullptr && decoded->getCommandType() == LogicDonateAllianceUnitCommand::kType) {
    given.donatedUnit = static_cast<const LogicDonateAllianceUnitCommand*>(decoded)->getUnitData();
  }
  if (decoded != nullptr && decoded->getCommandType() == LogicJoinAllianceCommand::kType) {
    given.createdAlliance =
        static_cast<const LogicJoinAllianceCommand*>(decoded)->isCreatedAlliance();
  }
  m_given[id] = std::move(given);
}

void SessionCommands::sendPending() {
  // A command done in this session may still be stored until the round commits.
  for (ServerCommandRecord& record : storage().pendingCommands(accountId())) {
    if (m_done.count(record.id) == 0 && m_given.count(record.id) == 0) {
      const CommandPtr decoded = decodeCommandBytes(record.command);
      remember(record.id, std::move(record.command), decoded.get());
    }
  }
  for (const auto& [id, given] : m_given) {
    sendFrame(Mail{AvailableServerCommandMessage::kMessageType, 0, given.command});
  }
}

bool SessionCommands::takeMail(const Bytes& command) {
  const CommandPtr decoded = decodeCommandBytes(command);
  if (decoded == nullptr || !LogicCommandFactory::isServerCommandType(decoded->getCommandType())) {
    return false;
  }
  const int32_t id = static_cast<const LogicServerCommand&>(*decoded).getId();
  if (m_done.count(id) != 0) return false;
  const bool known = m_given.count(id) != 0;
  remember(id, command, decoded.get());
  // Outside the home it waits for the next one; one given already is not given twice.
  return phase() == Session::Phase::kHome && !known;
}

bool SessionCommands::take(LogicArrayList<LogicCommand*>& commands, std::vector<int32_t>* ids) {
  for (int32_t i = 0; i < commands.size(); ++i) {
    LogicCommand* sent = commands.get(i);
    if (!LogicCommandFactory::isServerCommandType(sent->getCommandType())) continue;
    // They change the home owner's avatar: a battle or a visit never takes one.
    if (phase() != Session::Phase::kHome) return false;
    const int32_t id = static_cast<LogicServerCommand*>(sent)->getId();
    auto found = m_given.find(id);
    if (found == m_given.end() || std::find(ids->begin(), ids->end(), id) != ids->end()) {
      return false;
    }
    CommandPtr own = decodeCommandBytes(found->second.command);
    if (own == nullptr || own->getCommandType() != sent->getCommandType()) return false;
    own->setExecuteSubTick(sent->getExecuteSubTick());
    commands.set(i, own.release());
    LogicCommand::release(sent);
    ids->push_back(id);
  }
  return true;
}

void SessionCommands::accepted(const std::vector<int32_t>& ids) {
  // Each returned server command is done once: a purchase's credit is marked with it in the
  // same commit as the home that holds the diamonds.
  for (int32_t id : ids) {
    m_given.erase(id);
    m_done.insert(id);
    m_unstoredDone.push_back(id);
  }
}

void SessionCommands::storeDone() {
  for (int32_t id : m_unstoredDone) batch().doneCommands.emplace_back(accountId(), id);
  m_unstoredDone.clear();
}

void SessionCommands::forgetUnstoredDone() {
  for (int32_t id : m_unstoredDone) m_done.erase(id);
  m_unstoredDone.clear();
}

int64_t SessionCommands::diamondsOwed() const {
  int64_t diamonds = 0;
  for (const auto& [id, given] : m_given) diamonds += given.diamonds;
  return diamonds;
}

int32_t SessionCommands::donationsOwed(const LogicCharacterData* unit) const {
  int32_t count = 0;
  for (const auto& [id, given] : m_given) {
    if (given.donatedUnit != nullptr && given.donatedUnit == unit) ++count;
  }
  return count;
}

int32_t SessionCommands::allianceCreationsOwed() const {
  int32_t count = 0;
  for (const auto& [id, given] : m_given) {
    if (given.createdAlliance) ++count;
  }
  return count;
}

bool SessionCommands::nameChangeOwed() const {
  for (const auto& [id, given] : m_given) {
    if (given.type == LogicChangeAvatarNameCommand::kType) return true;
  }
  return false;
}

}  // namespace varko::server
