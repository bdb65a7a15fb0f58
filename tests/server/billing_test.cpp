// Purchases through the server's local test store: a valid receipt (signed with the server's
// key) records the purchase and is answered as processed; the pack's diamonds reach the avatar
// through the server's diamonds command, which the client runs and returns in a turn (both
// sides stay equal); a purchase the client did not run is issued again at the next login and
// credited once; an invalid or unsigned receipt, an unknown pack, another account's
// transaction, a pack past the most diamonds an avatar holds, or any purchase on a server
// without a test-store key fails with code 4. The key file is made once and kept.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/ostrel/string.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/command/logic_server_commands.h"
#include "logic/data/logic_npc_data.h"
#include "logic/command/logic_game_mode.h"
#include "logic/level/logic_level.h"
#include "logic/message/login_messages.h"
#include "common/platform/billing_store.h"
#include "server/test_store.h"
#include "tests/server/server_fixture.h"

namespace varko::server::test {
namespace {

using namespace ostrel;

constexpr const char* kSack = "Sack of Diamonds";  // 500 diamonds
constexpr int32_t kSackDiamonds = 500;
// The key of the test servers' test store.
constexpr const char* kStoreKey = "0123456789abcdef0123456789abcdef-test-key";

AppleBillingRequestMessage* purchase(const std::string& transaction, const std::string& product,
                                     const std::string& receipt) {
  auto* request = new AppleBillingRequestMessage();
  request->setTransactionId(
      String(transaction.c_str(), static_cast<int32_t>(transaction.size())));
  request->setProductId(String(product.c_str(), static_cast<int32_t>(product.size())));
  request->setReceipt(reinterpret_cast<const uint8_t*>(receipt.data()),
                      static_cast<int32_t>(receipt.size()));
  return request;
}

AppleBillingRequestMessage* validPurchase(const std::string& transaction,
                                          const std::string& product = kSack) {
  return purchase(transaction, product, makeTestStoreReceipt(transaction, product, kStoreKey));
}

// These tests run the server's commands by hand: the client leaves each in its message rather
// than running it on arrival.
std::unique_ptr<ScriptedClient> byHand(std::unique_ptr<ScriptedClient> client) {
  client->setRunServerCommands(false);
  return client;
}

// The server tests' server with the test store on.
class BillingTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    options.testStoreKey = kStoreKey;
  }
};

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

TEST_F(BillingTest, TestStorePurchaseAddsTheDiamondsOnBothSidesOnce) {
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

TEST_F(BillingTest, PurchaseNotRunBeforeTheClientLeftIsCreditedAtTheNextLogin) {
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

// A purchase sent by a session whose stored home does not load ends that session (its game
// loads at that first use) and leaves nothing held: once the home loads again, the account's
// next session records the same transaction and credits it.
TEST_F(BillingTest, APurchaseFromAHomeThatDoesNotLoadIsRecordedOnceTheHomeLoads) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const int64_t id = client->accountId();
  const std::string token = client->passToken();
  const int32_t before = diamondsOf(*client);
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  client->disconnect();
  const PlayerRecord good = *stored().loadPlayer(id);
  PlayerRecord broken = good;
  broken.homeJson = "{\"buildings\":[";
  StorageBatch batch;
  batch.putPlayer(broken);
  ASSERT_TRUE(stored().apply(batch));

  std::unique_ptr<ScriptedClient> damaged = byHand(connect());
  EXPECT_FALSE(damaged->login(id, token)) << "the client's own load refuses it too";
  ASSERT_TRUE(damaged->send(validPurchase("tx-damaged")));
  EXPECT_TRUE(damaged->waitForClose());
  EXPECT_FALSE(stored().findPurchase("tx-damaged"));

  batch = StorageBatch();
  batch.putPlayer(good);
  ASSERT_TRUE(stored().apply(batch));
  std::unique_ptr<ScriptedClient> again = byHand(connect());
  ASSERT_TRUE(again->login(id, token));
  ASSERT_TRUE(again->send(validPurchase("tx-damaged")));
  ASSERT_TRUE(again->receiveType(AppleBillingProcessedByServerMessage::kMessageType))
      << "the transaction is still held by the ended session";
  ASSERT_NO_FATAL_FAILURE(runIssuedCommand(*again, kSackDiamonds));
  EXPECT_EQ(storedAvatar(stored(), id)->getDiamonds(), before + kSackDiamonds);
}

TEST_F(BillingTest, PurchaseSurvivesARestartAndIsCreditedOnce) {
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

TEST_F(BillingTest, PurchaseDuringABattleIsIssuedBackAtHome) {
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

TEST_F(BillingTest, DiamondsCommandOfTheHomeIsNotTakenInABattle) {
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

TEST_F(BillingTest, ReturnedDiamondsCommandWithAnotherAmountIsOutOfSync) {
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

TEST_F(BillingTest, InvalidPurchasesFailWithTheCodeThatDropsTheTransaction) {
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
      {"another transaction",
       purchase("tx-d", kSack, makeTestStoreReceipt("tx-x", kSack, kStoreKey))},
      {"another product",
       purchase("tx-e", kSack, makeTestStoreReceipt("tx-e", "Crate of Diamonds", kStoreKey))},
      {"unsigned", purchase("tx-h", kSack, makeTestStoreReceipt("tx-h", kSack, ""))},
      {"signed with another key",
       purchase("tx-i", kSack,
                makeTestStoreReceipt("tx-i", kSack, "another key of thirty-two bytes or more"))},
      {"the signature of another transaction",
       purchase("tx-j", kSack,
                R"({"store":"varkorealm-test-store","transaction":"tx-j","product":")" +
                    std::string(kSack) + R"(","signature":")" +
                    LocalTestStore::receiptSignature(kStoreKey, "tx-x", kSack) + "\"}")},
      {"no such pack", validPurchase("tx-f", "Barrel of Diamonds")},
      {"another account's transaction", validPurchase("tx-owned")},
      {"a receipt too long",
       purchase("tx-g", kSack,
                makeTestStoreReceipt("tx-g", kSack, kStoreKey) + std::string(5000, ' '))},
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
TEST_F(BillingTest, OneTransactionOfTwoAccountsInOneRoundIsRecordedOnce) {
  startServer();
  std::unique_ptr<ScriptedClient> first = byHand(newPlayer());
  std::unique_ptr<ScriptedClient> second = byHand(newPlayer());
  // The worker's next round waits for both requests and reads them together.
  server->context().testHooks.roundWaitsForInputs = 2;
  ASSERT_TRUE(first->send(validPurchase("tx-shared")));
  ASSERT_TRUE(second->send(validPurchase("tx-shared")));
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

// A transaction id of characters of several bytes is read whole from the receipt: the purchase
// is taken and stored under the whole id.
TEST_F(BillingTest, ATransactionIdOfSeveralBytesACharacterIsReadWhole) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  const std::string transaction = "tx-ärger-完了";
  ASSERT_TRUE(client->send(validPurchase(transaction)));
  ReceivedMessage answer = client->receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->getMessageType(), AppleBillingProcessedByServerMessage::kMessageType);
  std::optional<PurchaseRecord> record = stored().findPurchase(transaction);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->accountId, client->accountId());
}

// A server started without a test-store key takes no purchase, however well signed.
TEST_F(ServerTest, WithoutATestStoreKeyEveryPurchaseIsRefused) {
  startServer();
  std::unique_ptr<ScriptedClient> client = byHand(newPlayer());
  ASSERT_TRUE(client->send(validPurchase("tx-off")));
  ReceivedMessage answer = client->receive();
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->getMessageType(), BillingRequestFailedMessage::kMessageType);
  EXPECT_EQ(static_cast<BillingRequestFailedMessage&>(*answer).getErrorCode(),
            BillingRequestFailedMessage::kFinishTransactionCode);
  EXPECT_FALSE(stored().findPurchase("tx-off"));
}

// The diamonds never wrap: a pack that would take the avatar past 2^31 - 1, counting a pack
// bought and not yet run, is refused; one that reaches it exactly is credited.
TEST_F(BillingTest, APackPastTheMostDiamondsAnAvatarHoldsIsRefused) {
  startServer();
  int64_t id = 0;
  std::string token;
  {
    std::unique_ptr<ScriptedClient> first = newPlayer();
    id = first->accountId();
    token = first->passToken();
  }
  {
    std::unique_ptr<LogicClientAvatar> avatar = storedAvatar(stored(), id);
    ASSERT_TRUE(avatar);
    avatar->setDiamonds(INT32_MAX - kSackDiamonds);
    ByteStream out;
    avatar->encode(out);
    StorageBatch batch;
    batch.avatars.emplace_back(id,
                               Bytes(out.getByteArray(), out.getByteArray() + out.getOffset()));
    ASSERT_TRUE(stored().apply(batch));
  }
  std::unique_ptr<ScriptedClient> client = byHand(connect());
  ASSERT_TRUE(client->login(id, token));
  ASSERT_EQ(diamondsOf(*client), INT32_MAX - kSackDiamonds);

  auto expectRefused = [&](const char* transaction) {
    ASSERT_TRUE(client->send(validPurchase(transaction)));
    ReceivedMessage answer = client->receiveType(BillingRequestFailedMessage::kMessageType);
    ASSERT_TRUE(answer) << transaction;
    EXPECT_EQ(static_cast<BillingRequestFailedMessage&>(*answer).getErrorCode(),
              BillingRequestFailedMessage::kFinishTransactionCode);
    EXPECT_FALSE(stored().findPurchase(transaction)) << transaction;
  };
  ASSERT_TRUE(client->send(validPurchase("tx-to-the-top")));
  ASSERT_TRUE(client->receiveType(AppleBillingProcessedByServerMessage::kMessageType));
  ReceivedMessage issued = client->receiveType(AvailableServerCommandMessage::kMessageType);
  ASSERT_TRUE(issued);
  // Bought, not yet run: the next pack is already one too many.
  expectRefused("tx-pending-past");
  client->addCommand(static_cast<AvailableServerCommandMessage&>(*issued).removeCommand());
  client->advance(60);
  ASSERT_TRUE(client->sendTurn());
  ASSERT_TRUE(client->sync());
  EXPECT_EQ(diamondsOf(*client), INT32_MAX);
  EXPECT_EQ(storedAvatar(stored(), id)->getDiamonds(), INT32_MAX);
  expectRefused("tx-past");
  EXPECT_EQ(storedAvatar(stored(), id)->getDiamonds(), INT32_MAX);
}

// The key file: made when missing (64 hex digits, its owner's only), read again as it is the
// next time; a file without a usable key, or one that cannot be made, gives no key.
TEST(TestStoreKey, IsMadeOnceAndKeptAndABadFileGivesNone) {
  test_support::TempDir dir;
  const std::string path = dir.str("test-store.key");
  std::string error;
  const std::string key = loadOrMakeTestStoreKey(path, &error);
  ASSERT_EQ(key.size(), 64u) << error;
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  EXPECT_EQ(loadOrMakeTestStoreKey(path, &error), key) << "kept";
  EXPECT_EQ(LocalTestStore::readKeyFile(path), key) << "the application reads the same key";
  const std::vector<std::string> leftovers = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }();
  EXPECT_EQ(leftovers, std::vector<std::string>{"test-store.key"});

  struct Case {
    const char* name;
    std::string text;
    std::string key;  // empty: none
  };
  const std::string thirtyTwo(32, 'k');
  const Case cases[] = {
      {"empty", "", ""},
      {"too short", "short-key\n", ""},
      {"spaces around the first line", "  " + thirtyTwo + " \r\nsecond line\n", thirtyTwo},
      {"too long", std::string(5000, 'k'), ""},
  };
  for (const Case& c : cases) {
    const std::string file = dir.str(std::string("key-") + c.name);
    std::ofstream(file, std::ios::binary) << c.text;
    error.clear();
    EXPECT_EQ(loadOrMakeTestStoreKey(file, &error), c.key) << c.name;
    EXPECT_EQ(error.empty(), !c.key.empty()) << c.name << ": " << error;
  }
  error.clear();
  EXPECT_EQ(loadOrMakeTestStoreKey(dir.str("no-such-folder/test-store.key"), &error), "");
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace varko::server::test
