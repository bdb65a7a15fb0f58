// ManagerServices: the alliance manager, the billing manager and the game log as the
// connection's message manager reaches them (NetServices). The connection is made once, but the
// managers come and go (the game log is made anew at a restart, the alliance manager with each
// mode manager), so each call goes to the instance that exists at the time, and a message for
// one that does not exist is treated as for a missing service.
#pragma once

#include "client/net/net_services.h"

namespace ostrel {

class ManagerServices : public AllianceServices,
                        public AllianceStreamServices,
                        public BillingServices,
                        public GameLogServices {
 public:
  // Fills the alliance, alliance-stream, billing and game-log members of `services` with this
  // object.
  void addTo(NetServices& services);

  // AllianceServices and GameLogServices share the operation: one body routes by type id.
  bool receiveMessage(PelagonMessage& message) override;
  // To the alliance stream panel, when one exists (the line is dropped otherwise).
  void addGlobalChatLine(GlobalChatLineMessage& message) override;
  void billingRequestFailed(const String& transactionId, int32_t errorCode) override;
  void transactionProcessedByServer(const String& transactionId) override;
};

}  // namespace ostrel
