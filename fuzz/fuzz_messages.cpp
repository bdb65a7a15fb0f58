// Decodes arbitrary bodies as received protocol messages.
//
// Input layout, as in the frame header: bytes 0-1 the type id, bytes 2-3 the message version
// (big-endian, unsigned), then the body. The factory makes the message of the type (inputs of
// other types end there); the body is decoded as the transport does, and must never read
// outside the body or allocate by a count it did not check. A body that decodes is encoded
// again, decoded again and encoded once more: both encodings must be the same bytes. The
// project's data set is loaded first, so data references (troops, badges) resolve.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/byte_stream.h"
#include "common/ostrel/debugger.h"
#include "fuzz/fuzz_data_set.h"
#include "logic/data/logic_data_files.h"
#include "logic/data/logic_data_tables.h"
#include "logic/data/logic_resources.h"
#include "logic/message/logic_vantic_message_factory.h"
#include "logic/message/pelagon_message.h"
#include "tests/support/project_paths.h"

using namespace ostrel;

namespace {

struct Release {
  void operator()(PelagonMessage* message) const {
    message->destruct();
    message->destruct();  // a second destruct must be harmless
    delete message;
  }
};
using MessagePtr = std::unique_ptr<PelagonMessage, Release>;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_messages: %s\n", what);
    std::abort();
  }
}

// A message of the type decoded from a copy of the body (in a buffer of exactly its size, so
// that AddressSanitizer sees any overrun), or null.
MessagePtr Decode(int32_t type, int32_t version, const uint8_t* body, size_t size) {
  static const LogicVanticMessageFactory factory;
  PelagonMessage* made = factory.createMessageByType(type);
  if (made == nullptr) return nullptr;
  MessagePtr message(made);
  message->setMessageVersion(version);
  uint8_t* buffer = new uint8_t[size];
  if (size > 0) std::memcpy(buffer, body, size);
  if (!decodeReceivedMessage(*message, buffer, static_cast<int32_t>(size))) return nullptr;
  Check(!message->hasDecodeFailed(), "a failed decode was accepted");
  return message;
}

std::vector<uint8_t> Encode(PelagonMessage& message) {
  message.getByteStream()->reset();
  message.encode();
  const uint8_t* data = message.getByteStream()->getByteArray();
  return std::vector<uint8_t>(data, data + message.getEncodingLength());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Malformed bodies are logged as warnings: keep them out of the fuzzer's output.
  Debugger::setQuiet(true);
  // The project's data set, so that the rows messages name (troops, badges) resolve.
  fuzz::loadProjectDataSet(test_support::projectSourceDir() + "/content");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const int32_t type = (data[0] << 8) | data[1];
  const int32_t version = (data[2] << 8) | data[3];
  MessagePtr message = Decode(type, version, data + 4, size - 4);
  if (!message) return 0;
  Check(message->getMessageType() == type, "the factory made another type");

  const std::vector<uint8_t> first = Encode(*message);
  MessagePtr again = Decode(type, version, first.data(), first.size());
  Check(again != nullptr, "a re-encoded body failed to decode");
  Check(Encode(*again) == first, "a re-encoded body decoded to other fields");
  return 0;
}
