// The value and collection families of the emulated Foundation (handler groups 2 to 4) and the
// device-identity, locale and system-service classes (groups 12 and 14). Each family's file
// opens with its table of rows and registers it through one of these functions, or through its
// handler group's own function (handler_groups.h) when the group is that family alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

class Emulator;
class ObjcRuntime;

// Groups 2, 12 and 14 are registered by their own files through handler_groups.h: NSString and
// NSMutableString (ns_string.cpp); media player, media library, payments, audio session,
// advertising identifier, location, NSUUID (system_services.cpp); telephony, locale, calendar,
// time zone, date formatter, process info, pasteboard, reachability, UIDevice's two identifier
// selectors (device_identity.cpp).
// Group 3: NSNumber and NSValue (ns_number.cpp), then NSDate (ns_date.cpp).
void RegisterNSNumberHandlers(ObjcRuntime& runtime);
void RegisterNSDateHandlers(ObjcRuntime& runtime);
// Group 4, collections: NSArray and NSMutableArray (ns_array.cpp), NSDictionary and
// NSMutableDictionary (ns_dictionary.cpp), NSSet and NSMutableSet (ns_array.cpp).
void RegisterNSArrayHandlers(ObjcRuntime& runtime);
void RegisterNSDictionaryHandlers(ObjcRuntime& runtime);
void RegisterNSSetHandlers(ObjcRuntime& runtime);
// The all-zero identifier the neutral device gives wherever an identifier is asked for.
inline constexpr char kZeroIdentifier[] = "00000000-0000-0000-0000-000000000000";
// The shared string of kZeroIdentifier for the identifier selectors (NSUUID's UUIDString,
// UIDevice's uniqueIdentifier): one object, made on first use.
uint32_t ZeroIdentifierString(Emulator& emulator, uint32_t self, uint32_t cmd);

// The text of an Objective-C format with the guest's variadic argument words: the C library
// printf engine's conversions (libc/printf.h), and "%@" for the text of a string object
// ("(null)" for nil; flags and width of "%@" are read and not used).
std::string FormatObjectText(const uint8_t* mem, std::string_view format, VarArgs args);

}  // namespace emu2
