/*
 * Small shared helpers for the troop pages: finding the player's avatar, checking whether a price
 * can be paid, and setting a text's cost colour and a display object's grey look. Each helper
 * returns null or false, or does nothing, when given a null argument.
 */
#include "client/units/unit_helpers.h"

#include "common/ostrel/flash/display_object.h"
#include "common/ostrel/flash/text_field.h"
#include "logic/avatar/logic_client_avatar.h"
#include "logic/level/logic_level.h"

namespace ostrel::units {

const LogicClientAvatar* playerClientAvatar(const LogicLevel* level) {
  const LogicAvatar* avatar = level != nullptr ? level->getPlayerAvatar() : nullptr;
  // The `isClientAvatar` check is what makes the `static_cast` below valid. Any other kind of
  // avatar yields null.
  return avatar != nullptr && avatar->isClientAvatar()
             ? static_cast<const LogicClientAvatar*>(avatar)
             : nullptr;
}

const LogicAvatar* homeOwnerAvatar(const LogicLevel* level) {
  return level != nullptr ? level->getHomeOwnerAvatar() : nullptr;
}

bool canPay(const LogicLevel* level, const LogicResourceData* resource, int32_t amount) {
  const LogicClientAvatar* avatar = playerClientAvatar(level);
  // A null level, a non-client avatar or a null resource all count as unable to pay.
  return avatar != nullptr && resource != nullptr &&
         avatar->hasEnoughResources(resource, amount, false, nullptr);
}

void tintAffordable(TextField* text, bool affordable) {
  if (text == nullptr) return;
  // Only the green and blue multipliers are set, so red and alpha keep their values.
  const uint8_t value = affordable ? 255 : 0;
  text->getColorTransform().mulGreen = value;
  text->getColorTransform().mulBlue = value;
}

void setGrey(DisplayObject* object, bool grey) {
  if (object != nullptr) object->setGreyscale(grey);
}

bool isGrey(const DisplayObject* object) {
  // Reads the greyscale bit straight from the render flags, so it reports what `setGrey` set.
  return object != nullptr && (object->getRenderFlags() & RenderFlags::kGreyscale) != 0;
}

}  // namespace ostrel::units
