// The account and login messages and the hello messages: golden bytes, decoding back, the
// particulars of each decode, release, and malformed bodies.
#include "logic/message/login_messages.h"

#include <gtest/gtest.h>

#include "logic/message/hello_messages.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/logic/message/message_test_support.h"

namespace ostrel {
namespace {

using test::Bytes;
using test::GoldenCase;
using test::MessagePtr;
using test::Wire;

// --- Golden tables ---------------------------------------------------------------------------

LoginMessage* newAccountLogin() {
  // The base login for both login rows: account id (0, 0), no pass token and no MAC address. Its
  // golden body runs: id high, id low, pass token, major version, an int written as 0, build,
  // master hash, device id, shared device id, MAC address, machine name. The shared device id is
  // the empty text, so it goes out as length 0. The unset MAC address goes out as -1.
  auto* m = new LoginMessage();
  m->setAccountId(new LogicLong(0, 0));
  m->setClientMajorVersion(1);
  m->setClientBuild(70);
  m->setMasterHash(new String("9f3c01"));
  m->setDeviceId(new String("dev-42"));
  m->setSharedDeviceId(new String(""));
  m->setMachineName(new String("model-7"));
  return m;  // no pass token, no MAC address
}

// Each row pairs a maker with the body it must encode to. The maker returns a new heap message on
// every call, because the golden check, the truncation check and the release test each build their
// own. The LoginFailed rows carry version 1 as their fourth value, so their update URL is written
// and read.
std::vector<GoldenCase> loginFamily() {
  // Captured by copy into the SetDeviceToken maker. Its four bytes go out as the length 4 followed
  // by the bytes.
  const Bytes token = {0xDE, 0xAD, 0xBE, 0xEF};
  return {
      {"LoginNewAccount", [] { return newAccountLogin(); },
       Wire().i(0).i(0).null().i(1).i(0).i(70).s("9f3c01").s("dev-42").s("").null().s("model-7")},
      {"LoginStoredAccount",
       [] {
         // Differs from the new-account row only in the id, the pass token and the MAC address.
         // The body therefore changes in exactly those places: 3, -2 for the id, and texts where
         // the new account had -1 twice.
         LoginMessage* m = newAccountLogin();
         m->setAccountId(new LogicLong(3, -2));
         m->setPassToken(new String("pass-token"));
         m->setMacAddress(new String("02:11:22:33:44:55"));
         return m;
       },
       Wire().i(3).i(-2).s("pass-token").i(1).i(0).i(70).s("9f3c01").s("dev-42").s("")
           .s("02:11:22:33:44:55").s("model-7")},
      {"KeepAlive", [] { return new KeepAliveMessage(); }, Bytes{}},
      {"AuthenticationCheck", [] { return new AuthenticationCheckMessage(); }, Bytes{}},
      {"SetDeviceToken",
       [token] {
         auto* m = new SetDeviceTokenMessage();
         // The length is passed beside the pointer. The encode writes that same 4 as the prefix of
         // the byte array.
         m->setDeviceToken(token.data(), 4);
         return m;
       },
       Wire().bytes(token)},
      {"SetDeviceTokenNull", [] { return new SetDeviceTokenMessage(); }, Wire().null()},
      {"AppleBillingRequest",
       [] {
         auto* m = new AppleBillingRequestMessage();
         m->setTransactionId("txn-1");
         m->setProductId("gems_500");
         // The receipt goes out as a byte array (length 3, then 1, 2, 3) after the two texts.
         const uint8_t receipt[] = {1, 2, 3};
         m->setReceipt(receipt, 3);
         return m;
       },
       Wire().s("txn-1").s("gems_500").bytes({1, 2, 3})},
      {"LoginFailedUpdateVersion1",
       [] {
         auto* m = new LoginFailedMessage();
         // The golden bodies show the code values: kClientTooOld as 8, kRedirect as 9,
         // kContentOutOfDate as 7. The field order is code, fingerprint data, redirect host,
         // content URL, then update URL. The update URL is written only because this row's version
         // is 1. No shortestBody is given, so every shorter prefix must fail.
         m->setErrorCode(LoginFailedMessage::kClientTooOld);
         m->setUpdateUrl(new String("https://update.test/get"));
         return m;
       },
       Wire().i(8).null().null().null().s("https://update.test/get"), 1},
      {"LoginFailedRedirect",
       [] {
         auto* m = new LoginFailedMessage();
         // Only the redirect host is set, so the second of the four texts is present and the other
         // three go out as -1.
         m->setErrorCode(LoginFailedMessage::kRedirect);
         m->setRedirectHost(new String("game2.test"));
         return m;
       },
       Wire().i(9).null().s("game2.test").null().null(), 1},
      {"LoginFailedContent",
       [] {
         auto* m = new LoginFailedMessage();
         // The fingerprint data is the first text and the content URL the third. The update URL
         // stays -1.
         m->setErrorCode(LoginFailedMessage::kContentOutOfDate);
         m->setResourceFingerprintData(new String("{\"files\":[]}"));
         m->setContentUrl(new String("https://content.test/1"));
         return m;
       },
       Wire().i(7).s("{\"files\":[]}").null().s("https://content.test/1").null(), 1},
      {"LoginOk",
       [] {
         // Wire order: account id, secondary id, pass token, facebook id, gamecenter id, major
         // version, build, content version, environment, session count, play time, days. The empty
         // facebook id goes out as length 0. The gamecenter id is never set, so it goes out as -1.
         auto* m = new LoginOkMessage();
         m->setAccountId(new LogicLong(0, 77));
         m->setSecondaryId(new LogicLong(1, 2));
         m->setPassToken(new String("pt"));
         m->setFacebookId(new String(""));
         m->setServerMajorVersion(1);
         m->setServerBuild(71);
         m->setContentVersion(5);
         m->setEnvironment(new String("stage"));
         m->setSessionCount(12);
         m->setPlayTimeSeconds(3600);
         m->setDaysSinceStartedPlaying(4);
         return m;
       },
       Wire().i(0).i(77).i(1).i(2).s("pt").s("").null().i(1).i(71).i(5).s("stage").i(12)
           .i(3600).i(4)},
      {"BillingRequestFailed",
       [] {
         auto* m = new BillingRequestFailedMessage();
         // The transaction id is passed as a plain literal rather than a new String. It is written
         // as a text after the error code.
         m->setErrorCode(4);
         m->setTransactionId("txn-9");
         return m;
       },
       Wire().i(4).s("txn-9")},
      {"AppleBillingProcessedByServer",
       [] {
         auto* m = new AppleBillingProcessedByServerMessage();
         m->setTransactionId("txn-1");
         // The processed value follows the transaction id on the wire.
         m->setProcessedValue(1);
         return m;
       },
       Wire().s("txn-1").i(1)},
      {"ShutdownStarted",
       [] {
         auto* m = new ShutdownStartedMessage();
         // The whole body is this one int. A body that stops short of its four bytes is tested as
         // malformed further down.
         m->setShutdownValue(300);
         return m;
       },
       Wire().i(300)},
  };
}

// The ClientHello row passes the head's size as shortestBody. Five ints (20 bytes), the text
// "hello" (4 + 5) and two ints (8) make 37 bytes. Prefixes from 37 bytes up are not required to
// fail, because the trailing byte array is optional.
std::vector<GoldenCase> helloFamily() {
  const Wire head = Wire().i(1).i(2).i(3).i(4).i(-5).s("hello").i(6).i(7);
  return {
      {"ClientHello",
       [] {
         auto* m = new ClientHelloMessage();
         // n = 0..3 gives 1..4 and n = 4 gives -5, matching the first five ints of the head.
         for (int32_t n = 0; n < 5; ++n) m->setLeadingValue(n, n == 4 ? -5 : n + 1);
         m->setText("hello");
         m->setTrailingValue(0, 6);
         m->setTrailingValue(1, 7);
         const uint8_t data[] = {9, 8};
         m->setData(data, 2);
         return m;
       },
       Wire(head).bytes({9, 8}), 0, static_cast<int32_t>(Bytes(head).size())},
      {"ServerHello",
       [] {
         auto* m = new ServerHelloMessage();
         const uint8_t data[] = {0xA0, 0xB0, 0xC0};
         m->setData(data, 3);
         return m;
       },
       Wire().bytes({0xA0, 0xB0, 0xC0})},
      {"ServerHelloNull", [] { return new ServerHelloMessage(); }, Wire().null()},
  };
}

// One parameterised fixture is instantiated once per family. Both suites share WarningLogTest's
// warning capture.
class LoginGoldenTest : public test::WarningLogTest,
                        public ::testing::WithParamInterface<GoldenCase> {};

// Encodes and compares the bytes and the encoding length. It then decodes the golden body as the
// same type and version, checks that the class matches, and re-encodes to the same bytes.
TEST_P(LoginGoldenTest, EncodesToTheGoldenBytesAndDecodesBack) { test::checkGoldenCase(GetParam()); }

// Decodes every prefix shorter than the golden body and expects each to fail, except from
// shortestBody on.
TEST_P(LoginGoldenTest, EveryTruncatedBodyFailsToDecode) {
  test::checkTruncatedBodiesFail(GetParam());
}

// Each test is named by its case name, so names must be unique within a family and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(AccountAndLogin, LoginGoldenTest, ::testing::ValuesIn(loginFamily()),
                         test::goldenCaseName);
INSTANTIATE_TEST_SUITE_P(Hello, LoginGoldenTest, ::testing::ValuesIn(helloFamily()),
                         test::goldenCaseName);

// --- Decoding particulars --------------------------------------------------------------------

class LoginDecodeTest : public test::WarningLogTest {};

// 12345 sits in the slot after the major version. The decode accepts it but does not keep it: the
// getters show the fields around it unchanged, and a re-encode writes 0 there.
TEST_F(LoginDecodeTest, LoginDropsTheConstantAfterTheMajorVersion) {
  const Bytes body = Wire().i(3).i(-2).s("pass-token").i(1).i(12345).i(70).s("9f3c01")
                         .s("dev-42").s("").null().s("model-7");
  MessagePtr message = test::decodeAs(LoginMessage::kMessageType, body);
  ASSERT_TRUE(message);
  auto* login = test::as<LoginMessage>(message);
  EXPECT_EQ(*login->getAccountId(), LogicLong(3, -2));
  EXPECT_EQ(*login->getPassToken(), String("pass-token"));
  EXPECT_EQ(login->getClientMajorVersion(), 1);
  EXPECT_EQ(login->getClientBuild(), 70);
  // An empty text decodes to an empty String, while the -1 in the MAC slot decodes to a null
  // pointer.
  EXPECT_EQ(*login->getSharedDeviceId(), String(""));
  EXPECT_EQ(login->getMacAddress(), nullptr);
  EXPECT_EQ(*login->getMachineName(), String("model-7"));
  // Written again, the constant is 0.
  EXPECT_EQ(test::reencodeBody(*login),
            Bytes(Wire().i(3).i(-2).s("pass-token").i(1).i(0).i(70).s("9f3c01").s("dev-42")
                      .s("").null().s("model-7")));
}

TEST_F(LoginDecodeTest, LoginFailedReadsTheUpdateUrlFromVersion1On) {
  // Error code 8 and the first three texts: fingerprint -1, redirect host, content URL -1.
  const Wire threeTexts = Wire().i(8).null().s("game2.test").null();
  struct Case {
    int32_t version;
    Bytes body;
    const char* updateUrl;  // null for none
  } cases[] = {
      {0, threeTexts, nullptr},
      {1, Wire(threeTexts).s("https://update.test/get"), "https://update.test/get"},
      {2, Wire(threeTexts).null(), nullptr},
  };
  // Version 0 stops after three texts. Versions 1 and 2 read a fourth text, which may be present
  // or -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    MessagePtr message = test::decodeAs(LoginFailedMessage::kMessageType, c.body, c.version);
    ASSERT_TRUE(message);
    auto* failed = test::as<LoginFailedMessage>(message);
    EXPECT_EQ(failed->getErrorCode(), 8);
    EXPECT_EQ(failed->getResourceFingerprintData(), nullptr);
    EXPECT_EQ(*failed->getRedirectHost(), String("game2.test"));
    // A null updateUrl in the case means the decoded field must itself be null, not an empty text.
    if (c.updateUrl == nullptr)
      EXPECT_EQ(failed->getUpdateUrl(), nullptr);
    else
      EXPECT_EQ(*failed->getUpdateUrl(), String(c.updateUrl));
  }
  // Version 1 needs the fourth text.
  EXPECT_FALSE(test::decodeAs(LoginFailedMessage::kMessageType, threeTexts, 1));
}

// Pointer fields (facebook id, environment, receipt) decode a -1 as null. The transaction ids,
// read through value getters, decode a -1 as the empty text.
TEST_F(LoginDecodeTest, OwnedTextsDecodeMissingAsNullEmbeddedTextsAsEmpty) {
  MessagePtr ok = test::decodeAs(
      LoginOkMessage::kMessageType,
      Wire().i(0).i(77).i(1).i(2).s("pt").null().s("gc-1").i(1).i(71).i(5).null().i(12).i(3600)
          .i(4));
  ASSERT_TRUE(ok);
  auto* login = test::as<LoginOkMessage>(ok);
  EXPECT_EQ(login->getFacebookId(), nullptr);
  // Removing a field that is already null returns null.
  EXPECT_EQ(login->removeFacebookId(), nullptr);
  EXPECT_EQ(login->getEnvironment(), nullptr);
  EXPECT_EQ(*login->getGamecenterId(), String("gc-1"));
  EXPECT_EQ(*login->getSecondaryId(), LogicLong(1, 2));
  EXPECT_EQ(login->getContentVersion(), 5);
  EXPECT_EQ(login->getSessionCount(), 12);
  EXPECT_EQ(login->getPlayTimeSeconds(), 3600);
  EXPECT_EQ(login->getDaysSinceStartedPlaying(), 4);

  // Transaction id -1, then the processed value 9.
  MessagePtr processed =
      test::decodeAs(AppleBillingProcessedByServerMessage::kMessageType, Wire().null().i(9));
  ASSERT_TRUE(processed);
  EXPECT_TRUE(test::as<AppleBillingProcessedByServerMessage>(processed)->getTransactionId().isEmpty());
  EXPECT_EQ(test::as<AppleBillingProcessedByServerMessage>(processed)->getProcessedValue(), 9);

  MessagePtr billing = test::decodeAs(AppleBillingRequestMessage::kMessageType,
                                      Wire().null().s("gems").null());
  ASSERT_TRUE(billing);
  auto* request = test::as<AppleBillingRequestMessage>(billing);
  EXPECT_TRUE(request->getTransactionId().isEmpty());
  EXPECT_EQ(request->getProductId(), String("gems"));
  EXPECT_EQ(request->getReceipt(), nullptr);
}

// The ClientHello's trailing byte array may be absent, have length 0, or have a negative length
// such as -7. Each of these three bodies decodes with no data.
TEST_F(LoginDecodeTest, ClientHelloByteArrayIsOptionalAndNeedsALengthAboveZero) {
  const Wire head = Wire().i(1).i(2).i(3).i(4).i(5).null().i(6).i(7);
  // The three bodies are the head alone, the head plus 0, and the head plus -7.
  for (const Bytes& body : {Bytes(head), Bytes(Wire(head).i(0)), Bytes(Wire(head).i(-7))}) {
    MessagePtr message = test::decodeAs(ClientHelloMessage::kMessageType, body);
    ASSERT_TRUE(message);
    auto* hello = test::as<ClientHelloMessage>(message);
    EXPECT_EQ(hello->getData(), nullptr);
    EXPECT_TRUE(hello->getText().isEmpty());  // a missing text is the empty text
    EXPECT_EQ(hello->getLeadingValue(4), 5);
    EXPECT_EQ(hello->getTrailingValue(1), 7);
  }
}

// A decode replaces what the message held: a field the second body leaves out (the hello's
// trailing bytes, the update URL of a version-0 refusal) keeps nothing of the first decode.
TEST_F(LoginDecodeTest, ADecodeOverAnEarlierOneKeepsNothingTheBodyLeavesOut) {
  // Decodes into a message the caller already holds, so a second decode runs over what the first
  // left behind. As in decodeAs, the version is set first, because LoginFailed reads its update
  // URL only from version 1 on. The buffer is handed to decodeReceivedMessage and not freed here.
  const auto decodeInto = [](PelagonMessage& message, const Bytes& body, int32_t version) {
    message.setMessageVersion(version);
    auto* buffer = new uint8_t[body.size()];
    std::memcpy(buffer, body.data(), body.size());
    return decodeReceivedMessage(message, buffer, static_cast<int32_t>(body.size()));
  };

  const Wire head = Wire().i(1).i(2).i(3).i(4).i(5).null().i(6).i(7);
  MessagePtr hello(new ClientHelloMessage());
  // The first decode fills the byte array. The second, with the head alone, must clear it.
  ASSERT_TRUE(decodeInto(*hello, Wire(head).bytes({9, 8}), 0));
  ASSERT_NE(test::as<ClientHelloMessage>(hello)->getData(), nullptr);
  ASSERT_TRUE(decodeInto(*hello, head, 0));
  EXPECT_EQ(test::as<ClientHelloMessage>(hello)->getData(), nullptr);
  // The length goes back to 0 along with the pointer.
  EXPECT_EQ(test::as<ClientHelloMessage>(hello)->getDataLength(), 0);
  // Written again: the missing text as the empty text, no byte array.
  EXPECT_EQ(test::reencodeBody(*hello), Bytes(Wire().i(1).i(2).i(3).i(4).i(5).s("").i(6).i(7).null()));

  const Wire threeTexts = Wire().i(8).null().s("game2.test").null();
  MessagePtr failed(new LoginFailedMessage());
  // The version-1 decode sets the update URL. The version-0 decode over it must leave it null.
  ASSERT_TRUE(decodeInto(*failed, Wire(threeTexts).s("https://update.test/get"), 1));
  ASSERT_NE(test::as<LoginFailedMessage>(failed)->getUpdateUrl(), nullptr);
  ASSERT_TRUE(decodeInto(*failed, threeTexts, 0));
  EXPECT_EQ(test::as<LoginFailedMessage>(failed)->getUpdateUrl(), nullptr);
}

// The encoding length is 0 before any encode. After an encode with three bytes it is 7 (a 4-byte
// length plus 3 bytes), and destruct sets it back to 0.
TEST_F(LoginDecodeTest, EncodingLengthIsTheBodyLength) {
  ServerHelloMessage hello;
  EXPECT_EQ(hello.getEncodingLength(), 0);
  const uint8_t data[] = {1, 2, 3};
  hello.setData(data, 3);
  hello.encode();
  EXPECT_EQ(hello.getEncodingLength(), 7);
  hello.destruct();
  EXPECT_EQ(hello.getEncodingLength(), 0);
}

// A fresh LoginMessage has no id. It is written as 0, 0 with one warning. The major version and
// build are written as their default -1, and every text as -1.
TEST_F(LoginDecodeTest, LoginWithoutAccountIdGoesOutAsANewAccount) {
  LoginMessage login;
  const Bytes body = test::encodeBody(login);
  EXPECT_EQ(body, Bytes(Wire().i(0).i(0).null().i(-1).i(0).i(-1).null().null().null().null()
                            .null()));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"LoginMessage without an id: written as 0, 0"});
  // Releases what the encode allocated before the stack object goes away.
  login.destruct();
}

// --- Malformed bodies ------------------------------------------------------------------------

TEST_F(LoginDecodeTest, MalformedLengthsFailTheDecodeWithoutAllocating) {
  // Each body breaks at a length prefix: a negative length, one past the end, or 0x7fffffff. Each
  // case must fail with the malformed-body warning. ServerHello rejects a byte length of -7,
  // unlike ClientHello's trailing array, where -7 means no data.
  struct Case {
    const char* name;
    int32_t type;
    Bytes body;
  } cases[] = {
      {"string length -7", LoginOkMessage::kMessageType, Wire().i(0).i(1).i(0).i(2).i(-7)},
      {"string length past the end", LoginFailedMessage::kMessageType,
       Wire().i(7).i(100).raw({'a', 'b'})},
      {"string length 0x7fffffff", LoginFailedMessage::kMessageType, Wire().i(7).i(0x7fffffff)},
      {"bytes length -7", ServerHelloMessage::kMessageType, Wire().i(-7)},
      {"bytes length 0x7fffffff", SetDeviceTokenMessage::kMessageType, Wire().i(0x7fffffff)},
      {"bytes length past the end", AppleBillingRequestMessage::kMessageType,
       Wire().s("t").s("p").i(5).raw({1, 2})},
      {"hello bytes past the end", ClientHelloMessage::kMessageType,
       Wire().i(1).i(2).i(3).i(4).i(5).s("x").i(6).i(7).i(0x7fffffff)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Discards earlier warnings so that the last one checked belongs to this case.
    takeWarnings();
    EXPECT_FALSE(test::decodeAs(c.type, c.body));
    const std::vector<std::string> warnings = takeWarnings();
    ASSERT_FALSE(warnings.empty());
    // The warning names the type and the body size. For example, "string length past the end" is 4
    // + 4 + 2 = 10 bytes.
    EXPECT_EQ(warnings.back(), "Malformed body of message type " + std::to_string(c.type) +
                                   " (" + std::to_string(c.body.size()) + " bytes) dropped");
  }
}

// Three bytes cannot hold the shutdown value's four, so the decode fails with exactly one warning.
TEST_F(LoginDecodeTest, ATruncatedBodyIsDroppedWithOneWarning) {
  takeWarnings();
  EXPECT_FALSE(test::decodeAs(ShutdownStartedMessage::kMessageType, Bytes{0, 0, 1}));
  EXPECT_EQ(takeWarnings(),
            std::vector<std::string>{"Malformed body of message type 20161 (3 bytes) dropped"});
}

// --- Release ---------------------------------------------------------------------------------

class LoginReleaseTest : public test::WarningLogTest {};

// Every class of the two families, filled and decoded, survives destruct twice and then a
// delete; and a message deleted without destruct frees what it holds (AddressSanitizer and
// its leak check watch both).
TEST_F(LoginReleaseTest, DestructTwiceThenDeleteAndPlainDeleteAreClean) {
  // The rows of both tables run through the same release steps.
  std::vector<GoldenCase> cases = loginFamily();
  for (const GoldenCase& c : helloFamily()) cases.push_back(c);
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    PelagonMessage* made = c.make();
    const int32_t type = made->getMessageType();
    made->encode();
    // A second destruct must do no harm. Afterwards the stream is null and the version is 0, even
    // for LoginFailed, which is constructed with version 1.
    made->destruct();
    made->destruct();
    EXPECT_EQ(made->getByteStream(), nullptr);
    EXPECT_EQ(made->getMessageVersion(), 0);
    delete made;

    // A plain delete must free what the filled message holds.
    delete c.make();  // no destruct: the destructor frees the fields and the stream

    MessagePtr decoded = test::decodeAs(type, c.body, c.version);
    ASSERT_TRUE(decoded);
    // MessagePtr destructs this message again when it is released.
    decoded->destruct();  // and once more by MessagePtr
  }
}

// A remove hands the object to the caller and leaves the field null, so a later destruct frees
// only what is still set.
TEST_F(LoginReleaseTest, RemovedObjectsBelongToTheCallerAndDestructSkipsThem) {
  auto* ok = new LoginOkMessage();
  ok->setAccountId(new LogicLong(0, 5));
  ok->setPassToken(new String("pt"));
  ok->setFacebookId(new String("fb"));
  ok->setGamecenterId(new String("gc"));
  ok->setEnvironment(new String("prod"));
  std::unique_ptr<LogicLong> id(ok->removeAccountId());
  std::unique_ptr<String> token(ok->removePassToken());
  std::unique_ptr<String> facebook(ok->removeFacebookId());
  EXPECT_EQ(ok->getAccountId(), nullptr);
  // A second remove of the same field returns null.
  EXPECT_EQ(ok->removeAccountId(), nullptr);
  ok->destruct();  // frees the gamecenter id and the environment only
  delete ok;
  EXPECT_EQ(*id, LogicLong(0, 5));
  EXPECT_EQ(*token, String("pt"));
  EXPECT_EQ(*facebook, String("fb"));

  auto* failed = new LoginFailedMessage();
  failed->setResourceFingerprintData(new String("{}"));
  failed->setRedirectHost(new String("h"));
  failed->setContentUrl(new String("c"));
  failed->setUpdateUrl(new String("u"));
  std::unique_ptr<String> fingerprint(failed->removeResourceFingerprintData());
  std::unique_ptr<String> redirect(failed->removeRedirectHost());
  std::unique_ptr<String> content(failed->removeContentUrl());
  std::unique_ptr<String> update(failed->removeUpdateUrl());
  // All four texts are removed, so both destructs find nothing to free.
  failed->destruct();
  failed->destruct();
  delete failed;
  EXPECT_EQ(*update, String("u"));
}

// Absent values are -1 for the login's version and build and for the processed value, and empty
// for the transaction id. Destruct returns each field to those values.
TEST_F(LoginReleaseTest, DestructGivesTheFieldsTheirEmptyValues) {
  LoginMessage login;
  EXPECT_EQ(login.getClientMajorVersion(), -1);
  login.setClientMajorVersion(1);
  login.setClientBuild(70);
  login.destruct();
  EXPECT_EQ(login.getClientMajorVersion(), -1);
  EXPECT_EQ(login.getClientBuild(), -1);

  AppleBillingProcessedByServerMessage processed;
  EXPECT_EQ(processed.getProcessedValue(), -1);
  processed.setProcessedValue(3);
  processed.setTransactionId("t");
  processed.destruct();
  EXPECT_EQ(processed.getProcessedValue(), -1);
  EXPECT_TRUE(processed.getTransactionId().isEmpty());

  LoginFailedMessage failed;
  // LoginFailed starts at version 1, so the update URL is written unless the version is changed.
  EXPECT_EQ(failed.getMessageVersion(), 1);
}

}  // namespace
}  // namespace ostrel
