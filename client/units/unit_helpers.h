// Small routines the troop window's pages share.
#pragma once

#include <cstdint>

namespace ostrel {

class DisplayObject;
class LogicAvatar;
class LogicClientAvatar;
class LogicLevel;
class LogicResourceData;
class TextField;

namespace units {

// The level's player avatar when it is a client avatar, else null.
const LogicClientAvatar* playerClientAvatar(const LogicLevel* level);
// The level's home owner avatar, or null.
const LogicAvatar* homeOwnerAvatar(const LogicLevel* level);
// Whether the level's player can pay amount of the resource (no notification).
bool canPay(const LogicLevel* level, const LogicResourceData* resource, int32_t amount);
// A cost text in its own colour (green and blue multipliers 255) or red (both 0).
void tintAffordable(TextField* text, bool affordable);
// Sets or clears the greyscale look.
void setGrey(DisplayObject* object, bool grey);
bool isGrey(const DisplayObject* object);

}  // namespace units
}  // namespace ostrel
