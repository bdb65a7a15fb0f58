// Purchases through the server's local test store: a valid receipt records the purchase and
// is answered as processed; the pack's diamonds reach the avatar through the server's
// diamonds command, which the client runs and returns in a turn (both sides stay equal); a
// purchase the client did not run is issued again at the next login and credited once; an
// invalid receipt, an unknown pack or another account's transaction fails with code 4.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_npc_data.h"
#include "logic/level/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/login_messages.h"
#include "server/test_store.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr const char* kSack = "Sack of Diamonds";  // 500 diamonds
constexpr int32_t kSackDiamonds = 500;

AppleBillingRequestMessage* purchase(const std::string& transaction, const std::string& product,
                                     const std::string& receipt) {
  auto* request = new AppleBillingRequestMessage();
  request->setTransactionId(String(transaction.c_str()));
  request->setProductId(String(product.c_str()));
  request->setReceipt(reinterpret_cast<const uint8_t*>(receipt.data()),
                      static_cast<int32_t>(receipt.size()));
  return request;
}

AppleBillingRequestMessage* validPurchase(const std::string& transaction,
                                          const std::string& product = kSack) {
  return purchase(transaction, product, makeTestStoreReceipt(transaction, product));
}

// These tests run the server's commands by hand: the client leaves each in its message rather
// than running it on arrival.
std::unique_ptr<ScriptedClient> byHand(std::unique_ptr<ScriptedClient> client) {
  client->setRunServerCommands(false);
  return client;
}

int32_t diamondsOf(const ScriptedClient& client) {
  return static_cast<LogicClientAvatar*>(client.game()->getLevel()->getHomeOwnerAvatar())
      ->getDiamonds();
}

// Waits for the server's diamonds command, runs it in the client's game, and sends the turn.
void runIssuedCommand(ScriptedClient& client, int32_t amount) {
  ReceivedMessage issued = client.receiveType(AvailableServerCommandMessage::kMessageType);
  ASSERT_TRUE(issued);
  LogicCommand* command = static_cast<AvailableServerCommandMessage&>(*issued).removeCommand();
  ASSERT_NE(command, nullptr);
  ASSERT_EQ(command->getCommandType(), LogicDiamondsAddedCommand::kType);
  EXPECT_EQ(static_cast<LogicDiamondsAddedCommand*>(command)->getAmount(), amount);
  client.addCommand(command);
  client.advance(60);
  ASSERT_TRUE(client.sendTurn());
  ASSERT_TRUE(client.sync());
}

TEST_F(ServerTest, TestStorePurchaseAddsTheDiamondsOnBothSidesOnce) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const int32_t before = diamondsOf(*client);
  ASSERT_TRUE(client->send(validPurchase("tx-1")));
  ReceivedMessage processed =
      client->receiveType(AppleBillingProcessedByServerMessage::kMessageType);
  ASSERT_TRUE(processed);
  EXPECT_STREQ(static_cast<AppleBillingProcessedByServerMessage&>(*processed)
                   .getTransactionId()
                   .c_str(),
               "tx-1");
  std::optional<PurchaseRecord> record = stored().findPurchase("tx-1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->accountId, client->accountId());
  EXPECT_EQ(record->diamonds, kSackDiamonds);
  EXPECT_FALSE(record->credited);

  ASSERT_NO_FATAL_FAILURE(runIssuedCommand(*client, kSackDiamonds));
  EXPECT_EQ(diamondsOf(*client), before + kSackDiamonds);
  EXPECT_EQ(storedAvatar(stored(), client->accountId())->getDiamonds(), before + kSackDiamonds);
  EXPECT_TRUE(stored().findPurchase("tx-1")->credited);

  // The same transaction again (the client did not hear the answer): processed, not credited
  // a second time.
  ASSERT_TRUE(client->send(validPurchase("tx-1")));
  ASSERT_TRUE(client->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  ReceivedMessage extra = client->receive(300);
  EXPECT_FALSE(extra) << "unexpected message " << extra->getMessageType();
  client->disconnect();
  std::unique_ptr<ScriptedClient> again = byHand(connect());
  ASSERT_TRUE(again->login(client->accountId(), client->passToken()));
  EXPECT_EQ(diamondsOf(*again), before + kSackDiamonds);
  extra = again->receive(300);
  EXPECT_FALSE(extra) << "unexpected message " << extra->getMessageType();
}

TEST_F(ServerTest, PurchaseNotRunBeforeTheClientLeftIsCreditedAtTheNextLogin) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const int32_t before = diamondsOf(*client);
  ASSERT_TRUE(client->send(validPurchase("tx-late")));
  ASSERT_TRUE(client->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  client->disconnect();  // the command never ran
  EXPECT_EQ(storedAvatar(stored(), client->accountId())->getDiamonds(), before);

  std::unique_ptr<ScriptedClient> again = byHand(connect());
  ASSERT_TRUE(again->login(client->accountId(), client->passToken()));
  ASSERT_NO_FATAL_FAILURE(runIssuedCommand(*again, kSackDiamonds));
  EXPECT_EQ(storedAvatar(stored(), client->accountId())->getDiamonds(), before + kSackDiamonds);
  again->disconnect();

  std::unique_ptr<ScriptedClient> third = byHand(connect());
  ASSERT_TRUE(third->login(client->accountId(), client->passToken()));
  EXPECT_EQ(diamondsOf(*third), before + kSackDiamonds);
  ReceivedMessage extra = third->receive(300);
  EXPECT_FALSE(extra) << "credited once: unexpected message " << extra->getMessageType();
}

TEST_F(ServerTest, PurchaseSurvivesARestartAndIsCreditedOnce) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const int32_t before = diamondsOf(*client);
  ASSERT_TRUE(client->send(validPurchase("tx-restart")));
  ASSERT_TRUE(client->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  ASSERT_TRUE(client->receiveType(AvailableServerCommandMessage::kMessageType));
  client->disconnect();  // the command never ran
  stopServer();
  startServer();

  std::unique_ptr<ScriptedClient> again = byHand(connect());
  ASSERT_TRUE(again->login(client->accountId(), client->passToken()));
  ASSERT_NO_FATAL_FAILURE(runIssuedCommand(*again, kSackDiamonds));
  EXPECT_TRUE(stored().findPurchase("tx-restart")->credited);
  // The same command once more is refused: it is done.
  auto* repeated = new LogicDiamondsAddedCommand();
  repeated->setData(false, kSackDiamonds, nullptr);
  repeated->setId(stored().findPurchase("tx-restart")->commandId);
  again->addCommand(repeated);
  again->advance(60);
  ASSERT_TRUE(again->sendTurn());
  EXPECT_TRUE(again->receiveType(OutOfSyncMessage::kMessageType));
  EXPECT_EQ(storedAvatar(stored(), client->accountId())->getDiamonds(), before + kSackDiamonds);
}

TEST_F(ServerTest, PurchaseDuringABattleIsIssuedBackAtHome) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const int32_t before = diamondsOf(*client);
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  ASSERT_TRUE(client->send(attack));
  ReceivedMessage npc = client->receiveType(NpcDataMessage::kMessageType);
  ASSERT_TRUE(npc);
  ASSERT_TRUE(client->loadFrom(*npc));
  ASSERT_TRUE(client->send(validPurchase("tx-battle")));
  ASSERT_TRUE(client->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  ReceivedMessage extra = client->receive(300);
  EXPECT_FALSE(extra) << "nothing issued to the battle: " << extra->getMessageType();
  ASSERT_TRUE(client->send(new GoHomeMessage()));
  ReceivedMessage home = client->receiveType(OwnHomeDataMessage::kMessageType);
  ASSERT_TRUE(home);
  ASSERT_TRUE(client->loadFrom(*home));
  ASSERT_NO_FATAL_FAILURE(runIssuedCommand(*client, kSackDiamonds));
  EXPECT_EQ(diamondsOf(*client), before + kSackDiamonds);
  EXPECT_EQ(storedAvatar(stored(), client->accountId())->getDiamonds(), before + kSackDiamonds);
}

TEST_F(ServerTest, DiamondsCommandOfTheHomeIsNotTakenInABattle) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  ASSERT_TRUE(client->send(validPurchase("tx-home")));
  ReceivedMessage issued = client->receiveType(AvailableServerCommandMessage::kMessageType);
  ASSERT_TRUE(issued);
  LogicCommand* command = static_cast<AvailableServerCommandMessage&>(*issued).removeCommand();
  auto* attack = new AttackNpcMessage();
  attack->setNpcData(static_cast<const LogicNpcData*>(LogicDataTables::getDataById(kMossyFord)));
  ASSERT_TRUE(client->send(attack));
  ReceivedMessage npc = client->receiveType(NpcDataMessage::kMessageType);
  ASSERT_TRUE(npc);
  ASSERT_TRUE(client->loadFrom(*npc));
  client->addCommand(command);
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  EXPECT_TRUE(client->receiveType(OutOfSyncMessage::kMessageType));
  EXPECT_FALSE(stored().findPurchase("tx-home")->credited) << "issued again at home";
}

TEST_F(ServerTest, ReturnedDiamondsCommandWithAnotherAmountIsOutOfSync) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const int32_t before = diamondsOf(*client);
  ASSERT_TRUE(client->send(validPurchase("tx-greedy")));
  ReceivedMessage issued = client->receiveType(AvailableServerCommandMessage::kMessageType);
  ASSERT_TRUE(issued);
  auto* original = static_cast<const LogicServerCommand*>(
      static_cast<AvailableServerCommandMessage&>(*issued).getCommand());
  auto* forged = new LogicDiamondsAddedCommand();
  forged->setData(false, 100000, nullptr);
  forged->setId(original->getId());
  client->addCommand(forged);
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->receiveType(OutOfSyncMessage::kMessageType));
  EXPECT_EQ(storedAvatar(stored(), client->accountId())->getDiamonds(), before);
  EXPECT_FALSE(stored().findPurchase("tx-greedy")->credited);
}

TEST_F(ServerTest, InvalidPurchasesFailWithTheCodeThatDropsTheTransaction) {
  startServer();
  std::unique_ptr<ScriptedClient> owner = byHand(newPlayer());
  ASSERT_TRUE(owner->send(validPurchase("tx-owned")));
  ASSERT_TRUE(owner->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  struct Case {
    const char* name;
    AppleBillingRequestMessage* request;
  };
  const Case cases[] = {
      {"no receipt", purchase("tx-a", kSack, "")},
      {"not JSON", purchase("tx-b", kSack, "receipt")},
      {"another store",
       purchase("tx-c", kSack,
                R"({"store":"some-store","transaction":"tx-c","product":"Sack of Diamonds"})")},
      {"another transaction", purchase("tx-d", kSack, makeTestStoreReceipt("tx-x", kSack))},
      {"another product",
       purchase("tx-e", kSack, makeTestStoreReceipt("tx-e", "Crate of Diamonds"))},
      {"no such pack", validPurchase("tx-f", "Barrel of Diamonds")},
      {"another account's transaction", validPurchase("tx-owned")},
      {"a receipt too long",
       purchase("tx-g", kSack, makeTestStoreReceipt("tx-g", kSack) + std::string(5000, ' '))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string transaction = c.request->getTransactionId().c_str();
    ASSERT_TRUE(client->send(c.request));
    ReceivedMessage answer = client->receive();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->getMessageType(), BillingRequestFailedMessage::kMessageType);
    auto& failed = static_cast<BillingRequestFailedMessage&>(*answer);
    EXPECT_EQ(failed.getErrorCode(), BillingRequestFailedMessage::kFinishTransactionCode);
    EXPECT_EQ(std::string(failed.getTransactionId().c_str()), transaction);
    std::optional<PurchaseRecord> record = stored().findPurchase(transaction);
    EXPECT_TRUE(!record || record->accountId == owner->accountId());
  }
}

// Two accounts sending the same transaction in one round (each session checks the database,
// where neither is stored yet): one purchase is recorded and the other is refused, rather than
// the round's commit failing on the duplicate and every connection of the round being dropped.
TEST_F(ServerTest, OneTransactionOfTwoAccountsInOneRoundIsRecordedOnce) {
  startServer();
  std::unique_ptr<ScriptedClient> first = byHand(newPlayer());
  std::unique_ptr<ScriptedClient> second = byHand(newPlayer());
  std::unique_ptr<ScriptedClient> other = byHand(newPlayer());
  {
    // The worker stops in the commit of a round of its own (another purchase) while both
    // requests arrive, so that its next round reads them together.
    std::unique_lock<std::mutex> hold(server->context().writeMutex);
    ASSERT_TRUE(other->send(validPurchase("tx-other")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(first->send(validPurchase("tx-shared")));
    ASSERT_TRUE(second->send(validPurchase("tx-shared")));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(other->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  int processed = 0;
  int refused = 0;
  int64_t buyer = 0;
  for (ScriptedClient* client : {first.get(), second.get()}) {
    ReceivedMessage answer = client->receive();
    ASSERT_TRUE(answer) << "the connection of account " << client->accountId() << " was dropped";
    if (answer->getMessageType() == AppleBillingProcessedByServerMessage::kMessageType) {
      ++processed;
      buyer = client->accountId();
    } else {
      ASSERT_EQ(answer->getMessageType(), BillingRequestFailedMessage::kMessageType);
      EXPECT_EQ(static_cast<BillingRequestFailedMessage&>(*answer).getErrorCode(),
                BillingRequestFailedMessage::kFinishTransactionCode);
      ++refused;
    }
  }
  EXPECT_EQ(processed, 1);
  EXPECT_EQ(refused, 1);
  std::optional<PurchaseRecord> record = stored().findPurchase("tx-shared");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->accountId, buyer);
}

}  // namespace
}  // namespace varko::server::test
