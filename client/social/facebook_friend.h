// FacebookFriend: one friend who plays, as the friend list shows it. The social-network manager
// and the Game Center manager (`isGameCenterFriend`) fill these records; readers use the fields.
#pragma once

#include <cstdint>
#include <memory>

#include "common/ostrel/logic_long.h"
#include "common/ostrel/string.h"

namespace ostrel {

class LogicData;

class FacebookFriend {
 public:
  explicit FacebookFriend(const String& socialNetworkId) : facebookId(socialNetworkId) {}
  FacebookFriend(const FacebookFriend&) = delete;
  FacebookFriend& operator=(const FacebookFriend&) = delete;
  virtual ~FacebookFriend() = default;

  // A new record with the friend's identity, names, levels and, when the friend is in an
  // alliance, the alliance; the score and the Game Center id are not copied (0 and empty).
  FacebookFriend* clone() const {
    auto* copy = new FacebookFriend(facebookId);
    copy->isGameCenterFriend = isGameCenterFriend;
    copy->pictureUrl = pictureUrl;
    if (accountId != nullptr) copy->accountId.reset(accountId->clone());
    if (homeId != nullptr) copy->homeId.reset(homeId->clone());
    copy->name = name;
    copy->fullName = fullName;
    copy->expLevel = expLevel;
    copy->extraValue = extraValue;
    if (allianceId != nullptr) {
      copy->allianceId.reset(allianceId->clone());
      copy->allianceBadge = allianceBadge;
      copy->allianceRole = allianceRole;
      copy->allianceName = allianceName;
    }
    return copy;
  }

  String gameCenterId;
  bool isGameCenterFriend = false;
  String pictureUrl;
  std::unique_ptr<LogicLong> accountId;
  std::unique_ptr<LogicLong> homeId;
  String facebookId;
  // The social-network first and full names, or the Game Center alias in both.
  String name;
  String fullName;
  int32_t expLevel = 0;
  int32_t score = 0;
  // Null when the friend is in no alliance.
  std::unique_ptr<LogicLong> allianceId;
  // The friend entry's first integer; kept, not shown.
  int32_t extraValue = 0;
  String allianceName;
  const LogicData* allianceBadge = nullptr;
  // 1 member, 2 leader, 3 admin.
  int32_t allianceRole = 0;
};

}  // namespace ostrel
