#include "logic/message/login_messages.h"

#include "common/ostrel/byte_stream.h"
#include "logic/message/message_bodies.h"

namespace ostrel {

void LoginMessage::destruct() {
  WireMessage::destruct();
  m_clientMajorVersion = -1;
  m_clientBuild = -1;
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

}  // namespace ostrel
