// Purchases through the local test store (session_billing.cpp, server/test_store.h): a valid
// receipt for an enabled pack is recorded and its diamonds given as a server command. The part
// keeps the purchases this session stored or gave a command for.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "server/session_part.h"

namespace ostrel {
class AppleBillingRequestMessage;
}  // namespace ostrel

namespace varko::server {

class SessionBilling : public SessionPart {
 public:
  explicit SessionBilling(Session& session);
  ~SessionBilling();

  void onBillingRequest(const ostrel::AppleBillingRequestMessage& request, const SessionClock& now);
  // Issues the diamonds of purchases an older server stored without a command (at home).
  void issueUnissuedPurchases();

 private:
  // The player's diamonds with those of diamond commands given and not yet run; none when the
  // avatar is not loaded.
  std::optional<int64_t> diamondsHeldAndOwed() const;

  // Purchases this session stored or gave a command (the database may not hold them yet).
  std::set<std::string> m_purchasesRecorded;
};

}  // namespace varko::server
