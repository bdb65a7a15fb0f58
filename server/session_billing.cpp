// The session's purchases through the local test store (server/test_store.h).
//
// A purchase request with a valid receipt for an enabled pack is recorded (transaction,
// account, pack, diamonds) in the round's commit and answered as processed, so that the
// client finishes the transaction. Its diamonds reach the avatar the protocol's way: the
// server issues a diamonds-added command to the home game, the client runs it and returns it
// in a turn, and the server re-runs that turn; the home saved with that turn and the purchase
// marked credited are committed together. A purchase not yet credited (the client left home
// or lost its connection first) is issued again at every entry into the home.
//
// Answers: processed (20151, its value the pack's diamonds) for a new or an already recorded
// transaction of this account; failed with code 4 (the client drops the transaction) for a
// receipt that is not valid, a pack that is unknown or disabled, or a transaction another
// account recorded.
#include <cstdio>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/string.h"
#include "logic/command/logic_command.h"
#include "logic/command/logic_command_factory.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "server/session.h"
#include "server/session_helpers.h"
#include "server/test_store.h"

namespace varko::server {

using namespace ostrel;

namespace {

// The failure code after which the client drops the transaction.
constexpr int32_t kPurchaseRefused = BillingRequestFailedMessage::kFinishTransactionCode;

std::string textOf(const String& text) {
  return std::string(text.c_str(), static_cast<size_t>(text.length()));
}

// The command's encoding without its execute sub-tick (the last int).
Bytes encodingOf(LogicCommand& command) {
  ByteStream stream;
  command.encode(stream);
  const uint8_t* data = stream.getByteArray();
  const int32_t size = stream.getOffset();
  return Bytes(data, data + (size >= 4 ? size - 4 : 0));
}

}  // namespace

void Session::onBillingRequest(const AppleBillingRequestMessage& request,
                               const SessionClock& now) {
  const std::string transaction = textOf(request.getTransactionId());
  const std::string product = textOf(request.getProductId());
  auto refuse = [&](const char* why) {
    std::fprintf(stderr, "[server] account %lld: purchase \"%s\" of \"%s\" refused: %s\n",
                 static_cast<long long>(m_accountId), transaction.c_str(), product.c_str(), why);
    auto* failed = new BillingRequestFailedMessage();
    failed->setErrorCode(kPurchaseRefused);
    failed->setTransactionId(request.getTransactionId());
    send(failed);
  };
  if (!isValidTestStoreReceipt(request.getReceipt(), request.getReceiptLength(), transaction,
                               product)) {
    return refuse("not a valid test-store receipt");
  }
  const LogicBillingPackagesData* pack = findBillingPackage(product);
  if (pack == nullptr || pack->getDiamonds() <= 0) return refuse("no such pack on sale");

  bool issueNow = false;
  if (m_purchasesRecorded.count(transaction) == 0) {
    std::optional<PurchaseRecord> known = m_host.storage().findPurchase(transaction);
    if (known && known->accountId != m_accountId) {
      return refuse("the transaction belongs to another account");
    }
    if (!known) {
      PurchaseRecord purchase;
      purchase.transactionId = transaction;
      purchase.accountId = m_accountId;
      purchase.productId = product;
      purchase.diamonds = pack->getDiamonds();
      purchase.createdAt = now.unixSeconds;
      m_host.batch().purchases.push_back(purchase);
      m_purchasesRecorded.insert(transaction);
      issueNow = m_phase == Phase::kHome && m_game;
    }
  }
  // A transaction recorded before is answered again (the client may not have heard), and
  // credited once.
  auto* processed = new AppleBillingProcessedByServerMessage();
  processed->setTransactionId(request.getTransactionId());
  processed->setProcessedValue(pack->getDiamonds());
  send(processed);
  if (issueNow) {
    auto* command = new LogicDiamondsAddedCommand();
    command->setData(false, pack->getDiamonds(), nullptr);
    issueCommand(command, transaction);
  }
}

void Session::issuePendingPurchases() {
  if (m_phase != Phase::kHome || !m_game) return;
  for (const PurchaseRecord& purchase : m_host.storage().uncreditedPurchases(m_accountId)) {
    if (m_purchasesCredited.count(purchase.transactionId) != 0) continue;
    auto* command = new LogicDiamondsAddedCommand();
    command->setData(false, purchase.diamonds, nullptr);
    issueCommand(command, purchase.transactionId);
  }
}

void Session::issueCommand(LogicServerCommand* command, std::string purchase) {
  command->setId(m_nextCommandId++);
  m_issuedCommands[command->getId()] = IssuedCommand{encodingOf(*command), std::move(purchase)};
  auto* message = new AvailableServerCommandMessage();
  message->setCommand(command);
  send(message);
}

int32_t Session::issuedCommandId(LogicCommand& command) const {
  if (!LogicCommandFactory::isServerCommandType(command.getCommandType())) return 0;
  const int32_t id = static_cast<LogicServerCommand&>(command).getId();
  auto found = m_issuedCommands.find(id);
  return found != m_issuedCommands.end() && found->second.expected == encodingOf(command) ? id
                                                                                          : 0;
}

void Session::settleIssuedCommands(const std::vector<int32_t>& ids) {
  for (int32_t id : ids) {
    auto found = m_issuedCommands.find(id);
    if (found == m_issuedCommands.end()) continue;
    if (!found->second.purchase.empty()) {
      m_host.batch().creditedPurchases.push_back(found->second.purchase);
      m_purchasesCredited.insert(found->second.purchase);
    }
    m_issuedCommands.erase(found);
  }
}

}  // namespace varko::server
