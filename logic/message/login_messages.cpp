#include "logic/message/login_messages.h"

#include "common/ostrel/byte_stream.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

// --- LoginMessage ----------------------------------------------------------------------------

void LoginMessage::encodeBody(ByteStream& stream) {
  writeRequiredId(stream, m_accountId.get(), "LoginMessage");
  stream.writeString(m_passToken.get());
  stream.writeInt(m_clientMajorVersion);
  stream.writeInt(0);
  stream.writeInt(m_clientBuild);
  stream.writeString(m_masterHash.get());
  stream.writeString(m_deviceId.get());
  stream.writeString(m_sharedDeviceId.get());
  stream.writeString(m_macAddress.get());
  stream.writeString(m_machineName.get());
}

void LoginMessage::decodeBody(ByteStream& stream) {
  m_accountId.reset(stream.readLong());
  m_passToken.reset(stream.readString());
  m_clientMajorVersion = stream.readInt();
  stream.readInt();
  m_clientBuild = stream.readInt();
  m_masterHash.reset(stream.readString());
  m_deviceId.reset(stream.readString());
  m_sharedDeviceId.reset(stream.readString());
  m_macAddress.reset(stream.readString());
  m_machineName.reset(stream.readString());
}

void LoginMessage::destruct() {
  PelagonMessage::destruct();
  m_accountId.reset();
  m_passToken.reset();
  m_clientMajorVersion = -1;
  m_clientBuild = -1;
  m_masterHash.reset();
  m_deviceId.reset();
  m_sharedDeviceId.reset();
  m_macAddress.reset();
  m_machineName.reset();
}

// --- SetDeviceTokenMessage -------------------------------------------------------------------

void SetDeviceTokenMessage::destruct() {
  PelagonMessage::destruct();
  m_deviceToken.clear();
}

// --- AppleBillingRequestMessage --------------------------------------------------------------

void AppleBillingRequestMessage::encodeBody(ByteStream& stream) {
  stream.writeString(&m_transactionId);
  stream.writeString(&m_productId);
  m_receipt.encode(stream);
}

void AppleBillingRequestMessage::decodeBody(ByteStream& stream) {
  readEmbeddedString(stream, m_transactionId);
  readEmbeddedString(stream, m_productId);
  m_receipt.decode(stream);
}

void AppleBillingRequestMessage::destruct() {
  PelagonMessage::destruct();
  m_transactionId = String();
  m_productId = String();
  m_receipt.clear();
}

// --- LoginFailedMessage ----------------------------------------------------------------------

void LoginFailedMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_errorCode);
  stream.writeString(m_resourceFingerprintData.get());
  stream.writeString(m_redirectHost.get());
  stream.writeString(m_contentUrl.get());
  stream.writeString(m_updateUrl.get());
}

void LoginFailedMessage::decodeBody(ByteStream& stream) {
  m_errorCode = stream.readInt();
  m_resourceFingerprintData.reset(stream.readString());
  m_redirectHost.reset(stream.readString());
  m_contentUrl.reset(stream.readString());
  if (getMessageVersion() > 0) m_updateUrl.reset(stream.readString());
}

void LoginFailedMessage::destruct() {
  PelagonMessage::destruct();
  m_errorCode = 0;
  m_resourceFingerprintData.reset();
  m_redirectHost.reset();
  m_contentUrl.reset();
  m_updateUrl.reset();
}

// --- LoginOkMessage --------------------------------------------------------------------------

void LoginOkMessage::encodeBody(ByteStream& stream) {
  writeRequiredId(stream, m_accountId.get(), "LoginOkMessage");
  writeRequiredId(stream, m_secondaryId.get(), "LoginOkMessage");
  stream.writeString(m_passToken.get());
  stream.writeString(m_facebookId.get());
  stream.writeString(m_gamecenterId.get());
  stream.writeInt(m_serverMajorVersion);
  stream.writeInt(m_serverBuild);
  stream.writeInt(m_contentVersion);
  stream.writeString(m_environment.get());
  stream.writeInt(m_sessionCount);
  stream.writeInt(m_playTimeSeconds);
  stream.writeInt(m_daysSinceStartedPlaying);
}

void LoginOkMessage::decodeBody(ByteStream& stream) {
  m_accountId.reset(stream.readLong());
  m_secondaryId.reset(stream.readLong());
  m_passToken.reset(stream.readString());
  m_facebookId.reset(stream.readString());
  m_gamecenterId.reset(stream.readString());
  m_serverMajorVersion = stream.readInt();
  m_serverBuild = stream.readInt();
  m_contentVersion = stream.readInt();
  m_environment.reset(stream.readString());
  m_sessionCount = stream.readInt();
  m_playTimeSeconds = stream.readInt();
  m_daysSinceStartedPlaying = stream.readInt();
}

void LoginOkMessage::destruct() {
  PelagonMessage::destruct();
  m_accountId.reset();
  m_secondaryId.reset();
  m_passToken.reset();
  m_facebookId.reset();
  m_gamecenterId.reset();
  m_serverMajorVersion = 0;
  m_serverBuild = 0;
  m_contentVersion = 0;
  m_environment.reset();
  m_sessionCount = 0;
  m_playTimeSeconds = 0;
  m_daysSinceStartedPlaying = 0;
}

// --- BillingRequestFailedMessage -------------------------------------------------------------

void BillingRequestFailedMessage::encodeBody(ByteStream& stream) {
  stream.writeInt(m_errorCode);
  stream.writeString(&m_transactionId);
}

void BillingRequestFailedMessage::decodeBody(ByteStream& stream) {
  m_errorCode = stream.readInt();
  readEmbeddedString(stream, m_transactionId);
}

void BillingRequestFailedMessage::destruct() {
  PelagonMessage::destruct();
  m_errorCode = 0;
  m_transactionId = String();
}

// --- AppleBillingProcessedByServerMessage ----------------------------------------------------

void AppleBillingProcessedByServerMessage::encodeBody(ByteStream& stream) {
  stream.writeString(&m_transactionId);
  stream.writeInt(m_processedValue);
}

void AppleBillingProcessedByServerMessage::decodeBody(ByteStream& stream) {
  readEmbeddedString(stream, m_transactionId);
  m_processedValue = stream.readInt();
}

void AppleBillingProcessedByServerMessage::destruct() {
  PelagonMessage::destruct();
  m_transactionId = String();
  m_processedValue = -1;
}

// --- ShutdownStartedMessage ------------------------------------------------------------------

void ShutdownStartedMessage::encodeBody(ByteStream& stream) { stream.writeInt(m_shutdownValue); }

void ShutdownStartedMessage::decodeBody(ByteStream& stream) {
  m_shutdownValue = stream.readInt();
}

void ShutdownStartedMessage::destruct() {
  PelagonMessage::destruct();
  m_shutdownValue = 0;
}

}  // namespace ostrel
