// The account and login messages: the login request and its two answers, the keep-alive, the
// authentication check, the push-notification device token, both directions of a purchase
// check and its failure, and the server's shutdown notice. All have service group 1.
//
// Texts come in two kinds: an owned String pointer (OwnedString, null when missing; the
// login messages) and an embedded String (empty when missing; the purchase messages).
#pragma once

#include <cstdint>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"
#include "logic/message/message_bodies.h"
#include "logic/message/pelagon_message.h"

namespace ostrel {

// Type 10101, client to server: the first message of every connection. Wire order:
// accountId (long), passToken, clientMajorVersion, the constant int 0, clientBuild,
// masterHash, deviceId, sharedDeviceId, macAddress, machineName.
class LoginMessage : public WireMessage<LoginMessage, 10101, 1> {
 public:
  // The two versions go back to -1.
  void destruct() override;

  // The pointer setters adopt the object and release a value set before.
  void setAccountId(LogicLong* id) { m_accountId.reset(id); }
  void setPassToken(String* text) { m_passToken.reset(text); }
  void setClientMajorVersion(int32_t version) { m_clientMajorVersion = version; }
  void setClientBuild(int32_t build) { m_clientBuild = build; }
  void setMasterHash(String* text) { m_masterHash.reset(text); }
  void setDeviceId(String* text) { m_deviceId.reset(text); }
  void setSharedDeviceId(String* text) { m_sharedDeviceId.reset(text); }
  void setMacAddress(String* text) { m_macAddress.reset(text); }
  void setMachineName(String* text) { m_machineName.reset(text); }

  const LogicLong* getAccountId() const { return m_accountId.get(); }
  const String* getPassToken() const { return m_passToken.get(); }
  int32_t getClientMajorVersion() const { return m_clientMajorVersion; }
  int32_t getClientBuild() const { return m_clientBuild; }
  const String* getMasterHash() const { return m_masterHash.get(); }
  const String* getDeviceId() const { return m_deviceId.get(); }
  const String* getSharedDeviceId() const { return m_sharedDeviceId.get(); }
  const String* getMacAddress() const { return m_macAddress.get(); }
  const String* getMachineName() const { return m_machineName.get(); }

  // A missing account id is written as 0, 0 (a new account): the wire has no form for it. The
  // constant after the major version is written as 0, and read and dropped whatever its value.
  template <class F>
  void fields(F& f) {
    int32_t constant = 0;
    f(m_accountId);
    f(m_passToken, kTokenText);
    f(m_clientMajorVersion);
    f(constant);
    f(m_clientBuild);
    f(m_masterHash, kTokenText);
    f(m_deviceId, kTokenText);
    f(m_sharedDeviceId, kTokenText);
    f(m_macAddress, kTokenText);
    f(m_machineName, kTokenText);
  }

 private:
  std::unique_ptr<LogicLong> m_accountId;
  OwnedString m_passToken;
  int32_t m_clientMajorVersion = -1;
  int32_t m_clientBuild = -1;
  OwnedString m_masterHash;
  OwnedString m_deviceId;
  OwnedString m_sharedDeviceId;
  OwnedString m_macAddress;
  OwnedString m_machineName;
};

// Type 10108, client to server: sent when the connection has been idle; empty body.
class KeepAliveMessage : public PelagonMessage {
 public:
  static constexpr int32_t kMessageType = 10108;
  int32_t getServiceGroup() const override { return 1; }
  int32_t getMessageType() const override { return kMessageType; }
};

// Type 10112, client to server: empty body; the client never sends one.
class AuthenticationCheckMessage : public PelagonMessage {
 public:
  static constexpr int32_t kMessageType = 10112;
  int32_t getServiceGroup() const override { return 1; }
  int32_t getMessageType() const override { return kMessageType; }
};

// Type 10113, client to server: the push-notification device token bytes.
class SetDeviceTokenMessage : public WireMessage<SetDeviceTokenMessage, 10113, 1> {
 public:
  // Copies length bytes; a null pointer (or a negative length) keeps no token, with the
  // length as given.
  void setDeviceToken(const uint8_t* data, int32_t length) { m_deviceToken.set(data, length); }
  const uint8_t* getDeviceToken() const { return m_deviceToken.getData(); }
  int32_t getDeviceTokenLength() const { return m_deviceToken.getLength(); }

  template <class F>
  void fields(F& f) {
    f(m_deviceToken);
  }

 private:
  MessageBytes m_deviceToken;
};

// Type 10150, client to server: a completed store transaction, for validation by the
// server. Wire order: transactionId, productId, receipt bytes.
class AppleBillingRequestMessage : public WireMessage<AppleBillingRequestMessage, 10150, 1> {
 public:
  void setTransactionId(const String& text) { m_transactionId = text; }
  void setProductId(const String& text) { m_productId = text; }
  // Copies length bytes (a negative length keeps no receipt).
  void setReceipt(const uint8_t* data, int32_t length) { m_receipt.set(data, length); }
  const String& getTransactionId() const { return m_transactionId; }
  const String& getProductId() const { return m_productId; }
  const uint8_t* getReceipt() const { return m_receipt.getData(); }
  int32_t getReceiptLength() const { return m_receipt.getLength(); }

  template <class F>
  void fields(F& f) {
    f(m_transactionId, kTokenText);
    f(m_productId, kTokenText);
    f(m_receipt);
  }

 private:
  String m_transactionId;
  String m_productId;
  MessageBytes m_receipt;
};

// Type 20103, server to client: the login was refused. Wire order: errorCode,
// resourceFingerprintData, redirectHost, contentUrl, then updateUrl, which a body of message
// version 0 leaves out. The only class whose constructor gives message version 1.
class LoginFailedMessage : public WireMessage<LoginFailedMessage, 20103, 1> {
 public:
  // The error codes with a meaning of their own.
  static constexpr int32_t kContentOutOfDate = 7;    // uses the fingerprint and content URL
  static constexpr int32_t kClientTooOld = 8;        // uses the update URL
  static constexpr int32_t kRedirect = 9;            // uses the redirect host
  static constexpr int32_t kServerMaintenance = 10;  // uses no text
  // The project's own: the account was logged in on another device, which took it over (sent
  // to the session it displaced, which then closes). Uses no text.
  static constexpr int32_t kLoggedInElsewhere = 12;

  LoginFailedMessage() : WireMessage(1) {}

  // All four texts are written whatever the version; updateUrl is read only when the message
  // version is above 0 (a version-0 body leaves the message without one).
  template <class F>
  void fields(F& f) {
    f(m_errorCode);
    f(m_resourceFingerprintData);
    f(m_redirectHost);
    f(m_contentUrl);
    if (!F::kReads || getMessageVersion() > 0)
      f(m_updateUrl);
    else
      m_updateUrl.reset();
  }

  int32_t getErrorCode() const { return m_errorCode; }
  const String* getResourceFingerprintData() const { return m_resourceFingerprintData.get(); }
  const String* getRedirectHost() const { return m_redirectHost.get(); }
  const String* getContentUrl() const { return m_contentUrl.get(); }
  const String* getUpdateUrl() const { return m_updateUrl.get(); }
  // Each hands the text (or null) to the caller and clears the field.
  String* removeResourceFingerprintData() { return m_resourceFingerprintData.release(); }
  String* removeRedirectHost() { return m_redirectHost.release(); }
  String* removeContentUrl() { return m_contentUrl.release(); }
  String* removeUpdateUrl() { return m_updateUrl.release(); }

  void setErrorCode(int32_t code) { m_errorCode = code; }
  // The setters adopt the text and release a value set before.
  void setResourceFingerprintData(String* text) { m_resourceFingerprintData.reset(text); }
  void setRedirectHost(String* text) { m_redirectHost.reset(text); }
  void setContentUrl(String* text) { m_contentUrl.reset(text); }
  void setUpdateUrl(String* text) { m_updateUrl.reset(text); }

 private:
  int32_t m_errorCode = 0;
  OwnedString m_resourceFingerprintData;
  OwnedString m_redirectHost;
  OwnedString m_contentUrl;
  OwnedString m_updateUrl;
};

// Type 20104, server to client: the login succeeded. Wire order: accountId, secondaryId
// (longs), passToken, facebookId, gamecenterId, serverMajorVersion, serverBuild,
// contentVersion, environment, sessionCount, playTimeSeconds, daysSinceStartedPlaying.
class LoginOkMessage : public WireMessage<LoginOkMessage, 20104, 1> {
 public:
  // Each remove hands the object (or null) to the caller and clears the field.
  LogicLong* removeAccountId() { return m_accountId.release(); }
  String* removePassToken() { return m_passToken.release(); }
  String* removeFacebookId() { return m_facebookId.release(); }
  String* removeGamecenterId() { return m_gamecenterId.release(); }
  String* removeEnvironment() { return m_environment.release(); }

  const LogicLong* getAccountId() const { return m_accountId.get(); }
  const LogicLong* getSecondaryId() const { return m_secondaryId.get(); }
  const String* getPassToken() const { return m_passToken.get(); }
  const String* getFacebookId() const { return m_facebookId.get(); }
  const String* getGamecenterId() const { return m_gamecenterId.get(); }
  const String* getEnvironment() const { return m_environment.get(); }
  int32_t getServerMajorVersion() const { return m_serverMajorVersion; }
  int32_t getServerBuild() const { return m_serverBuild; }
  int32_t getContentVersion() const { return m_contentVersion; }
  int32_t getSessionCount() const { return m_sessionCount; }
  int32_t getPlayTimeSeconds() const { return m_playTimeSeconds; }
  int32_t getDaysSinceStartedPlaying() const { return m_daysSinceStartedPlaying; }

  // The pointer setters adopt the object and release a value set before.
  void setAccountId(LogicLong* id) { m_accountId.reset(id); }
  void setSecondaryId(LogicLong* id) { m_secondaryId.reset(id); }
  void setPassToken(String* text) { m_passToken.reset(text); }
  void setFacebookId(String* text) { m_facebookId.reset(text); }
  void setGamecenterId(String* text) { m_gamecenterId.reset(text); }
  void setEnvironment(String* text) { m_environment.reset(text); }
  void setServerMajorVersion(int32_t value) { m_serverMajorVersion = value; }
  void setServerBuild(int32_t value) { m_serverBuild = value; }
  void setContentVersion(int32_t value) { m_contentVersion = value; }
  void setSessionCount(int32_t value) { m_sessionCount = value; }
  void setPlayTimeSeconds(int32_t value) { m_playTimeSeconds = value; }
  void setDaysSinceStartedPlaying(int32_t value) { m_daysSinceStartedPlaying = value; }

  // A missing id is written as 0, 0.
  template <class F>
  void fields(F& f) {
    f(m_accountId);
    f(m_secondaryId);
    f(m_passToken);
    f(m_facebookId);
    f(m_gamecenterId);
    f(m_serverMajorVersion);
    f(m_serverBuild);
    f(m_contentVersion);
    f(m_environment);
    f(m_sessionCount);
    f(m_playTimeSeconds);
    f(m_daysSinceStartedPlaying);
  }

 private:
  std::unique_ptr<LogicLong> m_accountId;
  std::unique_ptr<LogicLong> m_secondaryId;
  OwnedString m_passToken;
  OwnedString m_facebookId;
  OwnedString m_gamecenterId;
  int32_t m_serverMajorVersion = 0;
  int32_t m_serverBuild = 0;
  int32_t m_contentVersion = 0;
  OwnedString m_environment;
  int32_t m_sessionCount = 0;
  int32_t m_playTimeSeconds = 0;
  int32_t m_daysSinceStartedPlaying = 0;
};

// Type 20121, server to client: the server refused a purchase. Wire order: errorCode,
// transactionId.
class BillingRequestFailedMessage : public WireMessage<BillingRequestFailedMessage, 20121, 1> {
 public:
  // The code after which the client finishes the transaction with the store anyway.
  static constexpr int32_t kFinishTransactionCode = 4;

  int32_t getErrorCode() const { return m_errorCode; }
  const String& getTransactionId() const { return m_transactionId; }
  void setErrorCode(int32_t code) { m_errorCode = code; }
  void setTransactionId(const String& text) { m_transactionId = text; }

  template <class F>
  void fields(F& f) {
    f(m_errorCode);
    f(m_transactionId);
  }

 private:
  int32_t m_errorCode = 0;
  String m_transactionId;
};

// Type 20151, server to client: the server validated a purchase. Wire order: transactionId,
// processedValue (carried, not read by the client).
class AppleBillingProcessedByServerMessage
    : public WireMessage<AppleBillingProcessedByServerMessage, 20151, 1> {
 public:
  // The processed value goes back to -1.
  void destruct() override {
    WireMessage::destruct();
    m_processedValue = -1;
  }

  const String& getTransactionId() const { return m_transactionId; }
  int32_t getProcessedValue() const { return m_processedValue; }
  void setTransactionId(const String& text) { m_transactionId = text; }
  void setProcessedValue(int32_t value) { m_processedValue = value; }

  template <class F>
  void fields(F& f) {
    f(m_transactionId);
    f(m_processedValue);
  }

 private:
  String m_transactionId;
  int32_t m_processedValue = -1;
};

// Type 20161, server to client: the server is shutting down. One int, carried but not read
// by the client: the arrival is what counts.
class ShutdownStartedMessage : public WireMessage<ShutdownStartedMessage, 20161, 1> {
 public:
  int32_t getShutdownValue() const { return m_shutdownValue; }
  void setShutdownValue(int32_t value) { m_shutdownValue = value; }

  template <class F>
  void fields(F& f) {
    f(m_shutdownValue);
  }

 private:
  int32_t m_shutdownValue = 0;
};

}  // namespace ostrel
