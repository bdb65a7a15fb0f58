// The C library and system layer besides formatting and files: guest heap allocation, strlen,
// sscanf, qsort and bsearch with guest comparators, the device identity of sysctlbyname and
// gethostname, NSLog, NSClassFromString, the CoreFoundation objects the keychain code builds,
// back traces, and the ways a guest stops.
//
// CoreFoundation objects made here: 64 bytes from the guest heap, word 0 a marker in place of a
// class pointer, never freed:
//   0xCFCF0002 string      {marker, byte length, NUL-terminated copy of the bytes}
//   0xCFCF0005 dictionary  {marker, count, copy of the key words, copy of the value words}
//   0xCFCF0006 data        {marker, byte length, copy of the bytes or 0}
// A string's text pointer sits at +8 where the emulated Foundation's strings keep theirs.
//
// Guest arguments are untrusted: a buffer or array that runs past the end of guest memory is
// refused with a log line and the function's failure answer. Only sysctlbyname (ENOENT for an
// unknown name) and gethostname (ENAMETOOLONG for a short buffer) set the guest errno.
#pragma once

#include <cstdint>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

constexpr uint32_t kCFStringMarker = 0xCFCF0002;
constexpr uint32_t kCFDictionaryMarker = 0xCFCF0005;
constexpr uint32_t kCFDataMarker = 0xCFCF0006;
constexpr uint32_t kCFObjectSize = 64;
// qsort and bsearch refuse arrays of more elements than this.
constexpr uint32_t kMaxSortCount = 1u << 24;
// The host name the device reports (gethostname).
inline constexpr char kDeviceHostName[] = "emu2";

namespace libc {
uint32_t Malloc(ImportCall& call, uint32_t size);
void Free(ImportCall& call, uint32_t block);
uint32_t Realloc(ImportCall& call, uint32_t block, uint32_t size);
uint32_t Strlen(ImportCall& call, GuestPtr<const char> text);
int32_t Sscanf(ImportCall& call, GuestPtr<const char> input, GuestPtr<const char> format,
               VarArgs pointers);
void Qsort(ImportCall& call, uint32_t base, uint32_t count, uint32_t size, uint32_t comparator);
uint32_t Bsearch(ImportCall& call, uint32_t key, uint32_t base, uint32_t count, uint32_t size,
                 uint32_t comparator);
int32_t Sysctlbyname(ImportCall& call, GuestPtr<const char> name, uint32_t old_value,
                     GuestPtr<uint32_t> old_length, uint32_t new_value, uint32_t new_length);
int32_t Gethostname(ImportCall& call, GuestPtr<char> buffer, uint32_t length);
void NSLog(ImportCall& call, uint32_t format, VarArgs values);
uint32_t NSClassFromString(ImportCall& call, uint32_t name);
uint32_t CFStringCreateWithCString(ImportCall& call, uint32_t allocator, GuestPtr<const char> text,
                                   uint32_t encoding);
uint32_t CFDictionaryCreate(ImportCall& call, uint32_t allocator, GuestPtr<const uint32_t> keys,
                            GuestPtr<const uint32_t> values, uint32_t count, AnyArgs callbacks);
uint32_t CFDataCreate(ImportCall& call, uint32_t allocator, GuestPtr<const uint8_t> bytes,
                      uint32_t length);
int32_t Backtrace(ImportCall& call, GuestPtr<uint32_t> array, int32_t size);
void BacktraceSymbolsFd(ImportCall& call, uint32_t array, int32_t size, int32_t descriptor);
[[noreturn]] void AssertRtn(ImportCall& call, GuestPtr<const char> function,
                            GuestPtr<const char> file, int32_t line,
                            GuestPtr<const char> expression);
[[noreturn]] void Abort(AnyArgs);
[[noreturn]] void Exit(AnyArgs);
}  // namespace libc

}  // namespace emu2
