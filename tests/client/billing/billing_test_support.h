// The purchase request as the server reads it: an AppleBillingRequestMessage decoded from a
// received body, and its receipt as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "logic/message/login_messages.h"

namespace ostrel::test {

// The request decoded from its body; null when the body does not decode.
inline std::unique_ptr<AppleBillingRequestMessage> decodeBillingRequest(
    const std::vector<uint8_t>& body) {
  auto request = std::make_unique<AppleBillingRequestMessage>();
  auto* bytes = new uint8_t[body.size()];  // adopted by the message's stream
  std::copy(body.begin(), body.end(), bytes);
  if (!decodeReceivedMessage(*request, bytes, static_cast<int32_t>(body.size()))) return nullptr;
  return request;
}

inline std::string receiptText(const AppleBillingRequestMessage& request) {
  const uint8_t* bytes = request.getReceipt();
  return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes),
                                        static_cast<size_t>(request.getReceiptLength()))
                          : std::string();
}

}  // namespace ostrel::test
