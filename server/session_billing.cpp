// The session's purchases through the local test store (session_billing.h, server/test_store.h).
//
// A purchase request with a valid receipt for an enabled pack is recorded (transaction,
// account, pack, diamonds) in the round's commit and answered as processed, so that the
// client finishes the transaction. Its diamonds reach the avatar the protocol's way, as every
// server-side change of the avatar does: a diamonds-added server command, stored with the
// purchase in the same commit (session_alliance.cpp has the mechanism), which the client gets
// at home, runs and returns in a turn; the server re-runs that turn, and the home saved with
// it, the command done and the purchase marked credited commit together. A command the client
// did not send back (it left home or lost its connection first, or the server restarted) is
// given again at the next entry into the home.
//
// Answers: processed (20151, its value the pack's diamonds) for a new or an already recorded
// transaction of this account; failed with code 4 (the client drops the transaction) when the
// server's test store is off, for a receipt that is not valid (its signature included), a pack
// that is unknown or disabled, a transaction another account recorded, or a pack whose
// diamonds would take the account past the most an avatar holds (2^31 - 1, counting the
// diamonds of purchases given and not yet run): the count never wraps.
#include "server/session_billing.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/data/logic_small_data.h"
#include "logic/message/home_messages.h"
#include "logic/message/login_messages.h"
#include "server/session_commands.h"
#include "server/session_helpers.h"
#include "server/session_home.h"
#include "server/test_store.h"

namespace varko::server {

using namespace ostrel;

namespace {

// The failure code after which the client drops the transaction.
constexpr int32_t kPurchaseRefused = BillingRequestFailedMessage::kFinishTransactionCode;
// Any other failure code: the client leaves the transaction with the store, which delivers it
// again at the next start.
constexpr int32_t kPurchaseLater = 1;

}  // namespace

SessionBilling::SessionBilling(Session& session) : SessionPart(session) {}

SessionBilling::~SessionBilling() = default;

std::optional<int64_t> SessionBilling::diamondsHeldAndOwed() const {
  int64_t diamonds = 0;
  const LogicGameMode* game = home().game();
  if (phase() == Session::Phase::kHome && game) {
    diamonds = static_cast<const LogicClientAvatar*>(game->getLevel()->getHomeOwnerAvatar())
                   ->getDiamonds();
  } else {
    const std::optional<AvatarFacts>& avatar = home().avatar();
    if (!avatar) return std::nullopt;
    diamonds = avatar->diamonds;
  }
  return diamonds + serverCommands().diamondsOwed();
}

void SessionBilling::onBillingRequest(const AppleBillingRequestMessage& request,
                                      const SessionClock& now) {
  const std::string transaction = textOf(&request.getTransactionId());
  const std::string product = textOf(&request.getProductId());
  auto answerFailed = [&](int32_t code, const char* why) {
    refuse("purchase refused", "purchase \"%s\" of \"%s\" refused: %s", transaction.c_str(),
           product.c_str(), why);
    auto* failed = new BillingRequestFailedMessage();
    failed->setErrorCode(code);
    failed->setTransactionId(request.getTransactionId());
    send(failed);
  };
  auto refuse = [&](const char* why) { answerFailed(kPurchaseRefused, why); };
  auto refuseForNow = [&](const char* why) { answerFailed(kPurchaseLater, why); };
  const std::string& key = context().options.testStoreKey;
  if (key.empty()) return refuse("the server's test store is off");
  if (!isValidTestStoreReceipt(request.getReceipt(), request.getReceiptLength(), transaction,
                               product, key)) {
    return refuse("not a valid test-store receipt");
  }
  const LogicBillingPackagesData* pack = findBillingPackage(product);
  if (pack == nullptr || pack->getDiamonds() <= 0) return refuse("no such pack on sale");

  std::optional<PurchaseRecord> purchase;
  if (m_purchasesRecorded.count(transaction) == 0) {
    // The diamonds before the hold: their look-up may load the home game, and a home that does
    // not load ends the session there, with nothing held that only the end of a round lets go.
    const std::optional<int64_t> held = diamondsHeldAndOwed();
    // Held first, then looked up: a round that recorded it commits before it lets it go, so
    // once held here the database shows every earlier record of it.
    int64_t holder = 0;
    if (!context().pendingPurchases.hold(transaction, accountId(), &holder)) {
      if (holder != accountId()) return refuse("the transaction belongs to another account");
      // Another session of this account records it in a round not committed yet: the client
      // keeps the transaction and sends it again at its next start.
      return refuseForNow("another session of the account is recording it");
    }
    std::optional<PurchaseRecord> known = storage().findPurchase(transaction);
    if (known) context().pendingPurchases.release(transaction);
    if (known && known->accountId != accountId()) {
      return refuse("the transaction belongs to another account");
    }
    if (!known) {
      if (!held) {
        context().pendingPurchases.release(transaction);
        return refuseForNow("the account's avatar is not loaded");
      }
      if (*held + pack->getDiamonds() > INT32_MAX) {
        context().pendingPurchases.release(transaction);
        return refuse("the diamonds would pass the most an avatar holds");
      }
      ServerContext* shared = &context();
      host().afterCommit(
          [shared, transaction](bool) { shared->pendingPurchases.release(transaction); });
      purchase.emplace();
      purchase->transactionId = transaction;
      purchase->accountId = accountId();
      purchase->productId = product;
      purchase->diamonds = pack->getDiamonds();
      purchase->createdAt = now.unixSeconds;
      m_purchasesRecorded.insert(transaction);
    }
  }
  // A transaction recorded before is answered again (the client may not have heard), and
  // credited once.
  auto* processed = new AppleBillingProcessedByServerMessage();
  processed->setTransactionId(request.getTransactionId());
  processed->setProcessedValue(pack->getDiamonds());
  send(processed);
  if (purchase) {
    auto* command = new LogicDiamondsAddedCommand();
    command->setData(false, purchase->diamonds, nullptr);
    purchase->commandId = serverCommands().issue(accountId(), command);
    batch().purchases.push_back(*purchase);
  }
}

void SessionBilling::issueUnissuedPurchases() {
  if (phase() != Session::Phase::kHome || !home().inGame()) return;
  for (PurchaseRecord& purchase : storage().unissuedPurchases(accountId())) {
    if (!m_purchasesRecorded.insert(purchase.transactionId).second) continue;
    auto* command = new LogicDiamondsAddedCommand();
    command->setData(false, purchase.diamonds, nullptr);
    purchase.commandId = serverCommands().issue(accountId(), command);
    batch().purchases.push_back(purchase);
  }
}

}  // namespace varko::server
