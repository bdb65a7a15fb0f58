// The guest standard library's imported functions: its reference-counted string, the two
// rebalancing routines of its red-black tree, std::terminate and the __throw_* functions.
// Translated guest code calls them directly, and the guest's inline library code reads and
// writes the same records, so the guest-memory layouts below are kept exactly. All words are
// 32-bit little-endian; pointers are guest addresses. Every routine has the host-function form.
//
// String object: one word, the address of its character data.
// String representation: {length, capacity, reference count (0 = one owner)} in the 12 bytes
// before the data, then the bytes and a NUL. One made here lives in a guest heap block of
// length + 13 bytes, with capacity = length and reference count 0.
// Shared empty representation: one 16-byte block {0, 0, count, NUL at +12}, made on first use;
// every empty string made here points at its +12.
//
// Tree node: {colour (0 red, 1 black; the low byte carries it), parent, left, right}, then the
// element, which is not touched here. Tree header: the same four words as {colour, root,
// leftmost, rightmost}; the root's parent is the header; an empty tree has root 0 and the
// header as its own leftmost and rightmost.
#pragma once

#include <cstdint>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

class Emulator;

// Reference count of the shared empty representation. Every empty string made here shares it,
// and it says so: the guest's string code copies it instead of writing into it and, when such
// a string dies, only decrements the count. A count of 0 ("one owner") would let the first
// empty string to die or grow free the block that all the others still point at.
constexpr int32_t kSharedEmptyRefCount = 0x40000000;

// A guest string object: one word, the address of its character data.
using GuestStdString = GuestPtr<GuestPtr<char>>;
using ConstGuestStdString = GuestPtr<const GuestPtr<char>>;
// A tree node or header (the element that follows a node is not touched).
struct GuestTreeNode;
using GuestTreeNodePtr = GuestPtr<GuestTreeNode>;

namespace libc {

// A null or empty text gives the shared empty representation, anything else a new
// representation holding a copy. The allocator is ignored. Answers the string.
GuestStdString StringFromCString(ImportCall& call, GuestStdString string, GuestPtr<const char> text,
                                 uint32_t allocator);
// A source with no data or length 0 gives the shared empty representation, anything else a new
// representation holding a copy of its bytes (the source's count is not touched). Answers the
// string.
GuestStdString StringCopy(ImportCall& call, GuestStdString string, ConstGuestStdString source);
// Points the string at the shared empty representation, freeing nothing.
void StringReset(ImportCall& call, GuestStdString string);
// memcmp over the shorter length; on a tie -1, 0 or 1 as the string is shorter, as long or
// longer. A string without data and a null text have no bytes.
int32_t StringCompare(ImportCall& call, ConstGuestStdString string, GuestPtr<const char> text);

// Links the node in as the parent's left (flag set) or right child, keeps root, leftmost and
// rightmost, and recolours and rotates until the red-black rules hold.
void TreeInsertAndRebalance(ImportCall& call, bool insert_left, GuestTreeNodePtr node,
                            GuestTreeNodePtr parent, GuestTreeNodePtr header);
// Unlinks the node (its in-order successor takes its place when it has two children), repairs
// root, leftmost and rightmost and restores the red-black rules. Answers the node, which the
// caller frees.
GuestTreeNodePtr TreeRebalanceForErase(ImportCall& call, GuestTreeNodePtr node,
                                       GuestTreeNodePtr header);

// std::terminate and the __throw_* functions: a guest halt with the reason
// "std::terminate/__throw_*". Never returns to the caller.
[[noreturn]] void Terminate(AnyArgs);
// An import that does nothing and answers 0.
uint32_t ReturnZero(AnyArgs);

}  // namespace libc

// The host functions of the imports above, as translated guest code calls them.
inline constexpr HostFunctionType& StdStringFromCString = AdaptHostImport<&libc::StringFromCString>;
inline constexpr HostFunctionType& StdStringCopy = AdaptHostImport<&libc::StringCopy>;
inline constexpr HostFunctionType& StdStringReset = AdaptHostImport<&libc::StringReset>;
inline constexpr HostFunctionType& StdStringCompare = AdaptHostImport<&libc::StringCompare>;
inline constexpr HostFunctionType& RbTreeInsertAndRebalance =
    AdaptHostImport<&libc::TreeInsertAndRebalance>;
inline constexpr HostFunctionType& RbTreeRebalanceForErase =
    AdaptHostImport<&libc::TreeRebalanceForErase>;
inline constexpr HostFunctionType& Terminate = AdaptHostImport<&libc::Terminate>;
inline constexpr HostFunctionType& ReturnZero = AdaptHostImport<&libc::ReturnZero>;

// The guest address of the Emulator's shared empty representation's data (+12), made on first
// use; 0 if the guest heap cannot hold it. The string imports work on the booted Emulator.
uint32_t SharedEmptyStringData(Emulator& emulator);

}  // namespace emu2
