// The guest's socket-layer numbering (its BSD-derived system's) and the host's (Linux): errno
// values, status flags, socket levels and options, address families, message flags, name
// resolution flags and error codes, and socket addresses (the guest's start with a length
// byte). The guest socket imports translate at the boundary with these tables, in both
// directions; a value without a counterpart is reported as such (nullopt or a fallback named
// below), never passed through as if it meant the same.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>

namespace emu2::bsd {

// ---- errno ------------------------------------------------------------------------------------
// The guest's errno for a host errno; EIO (5) for a host value the guest has no name for.
int32_t GuestErrno(int host_errno);
// The guest values the socket layer and the C library use by name.
constexpr int32_t kEAGAIN = 35;
constexpr int32_t kEINPROGRESS = 36;
constexpr int32_t kEBADF = 9;
constexpr int32_t kEINVAL = 22;
constexpr int32_t kEMFILE = 24;
constexpr int32_t kENOPROTOOPT = 42;
constexpr int32_t kEAFNOSUPPORT = 47;
constexpr int32_t kECONNREFUSED = 61;
constexpr int32_t kEIO = 5;
constexpr int32_t kENOENT = 2;
constexpr int32_t kENOMEM = 12;
constexpr int32_t kEACCES = 13;
constexpr int32_t kENAMETOOLONG = 63;

// ---- address families -------------------------------------------------------------------------
constexpr int32_t kAF_UNSPEC = 0;
constexpr int32_t kAF_UNIX = 1;
constexpr int32_t kAF_INET = 2;
constexpr int32_t kAF_INET6 = 30;
std::optional<int> HostFamily(int32_t guest_family);
std::optional<int32_t> GuestFamily(int host_family);

// ---- fcntl status flags -----------------------------------------------------------------------
constexpr uint32_t kO_NONBLOCK = 0x0004;
constexpr uint32_t kO_APPEND = 0x0008;
constexpr uint32_t kO_ASYNC = 0x0040;
// Access-mode bits (0 to 3) are the same; the others are translated bit by bit and unknown
// guest bits are dropped.
int HostStatusFlags(uint32_t guest_flags);
uint32_t GuestStatusFlags(int host_flags);

// ---- message flags (send, recv) ---------------------------------------------------------------
constexpr uint32_t kMSG_OOB = 0x1;
constexpr uint32_t kMSG_PEEK = 0x2;
constexpr uint32_t kMSG_DONTROUTE = 0x4;
constexpr uint32_t kMSG_EOR = 0x8;
constexpr uint32_t kMSG_WAITALL = 0x40;
constexpr uint32_t kMSG_DONTWAIT = 0x80;
// Unknown guest bits are dropped.
int HostMessageFlags(uint32_t guest_flags);

// ---- socket options ---------------------------------------------------------------------------
constexpr int32_t kSOL_SOCKET = 0xFFFF;
constexpr int32_t kIPPROTO_TCP = 6;
constexpr int32_t kSO_REUSEADDR = 0x4;
constexpr int32_t kSO_KEEPALIVE = 0x8;
constexpr int32_t kSO_LINGER = 0x80;
constexpr int32_t kSO_SNDBUF = 0x1001;
constexpr int32_t kSO_RCVBUF = 0x1002;
constexpr int32_t kSO_SNDTIMEO = 0x1005;
constexpr int32_t kSO_RCVTIMEO = 0x1006;
constexpr int32_t kSO_ERROR = 0x1007;
constexpr int32_t kSO_TYPE = 0x1008;
constexpr int32_t kSO_NOSIGPIPE = 0x1022;
constexpr int32_t kTCP_NODELAY = 0x1;
constexpr int32_t kTCP_KEEPALIVE = 0x10;

// How an option's value is laid out in guest memory.
enum class OptionValue {
  kInt,      // a 32-bit integer, the same on both sides
  kLinger,   // {int onoff, int seconds}, the same on both sides
  kTimeval,  // guest {u32 seconds, i32 microseconds} against the host's 16-byte timeval
};
struct HostOption {
  int level;
  int name;
  OptionValue value;
};
// The host's option for a guest level and option; nullopt when the host has none. The guest's
// SO_NOSIGPIPE has no host option: the socket layer never raises SIGPIPE in the first place.
std::optional<HostOption> HostSocketOption(int32_t guest_level, int32_t guest_option);

// ---- name resolution --------------------------------------------------------------------------
constexpr int32_t kAI_PASSIVE = 0x1;
constexpr int32_t kAI_CANONNAME = 0x2;
constexpr int32_t kAI_NUMERICHOST = 0x4;
constexpr int32_t kAI_ALL = 0x100;
constexpr int32_t kAI_ADDRCONFIG = 0x400;
constexpr int32_t kAI_V4MAPPED = 0x800;
constexpr int32_t kAI_NUMERICSERV = 0x1000;
int HostAddrInfoFlags(int32_t guest_flags);

constexpr int32_t kNI_NOFQDN = 0x1;
constexpr int32_t kNI_NUMERICHOST = 0x2;
constexpr int32_t kNI_NAMEREQD = 0x4;
constexpr int32_t kNI_NUMERICSERV = 0x8;
constexpr int32_t kNI_DGRAM = 0x10;
int HostNameInfoFlags(int32_t guest_flags);

constexpr int32_t kEAI_AGAIN = 2;
constexpr int32_t kEAI_BADFLAGS = 3;
constexpr int32_t kEAI_FAIL = 4;
constexpr int32_t kEAI_FAMILY = 5;
constexpr int32_t kEAI_MEMORY = 6;
constexpr int32_t kEAI_NONAME = 8;
constexpr int32_t kEAI_SERVICE = 9;
constexpr int32_t kEAI_SOCKTYPE = 10;
constexpr int32_t kEAI_SYSTEM = 11;
constexpr int32_t kEAI_OVERFLOW = 14;
// The guest's code for a host getaddrinfo/getnameinfo result (0 stays 0); EAI_FAIL for a code
// the guest has no name for.
int32_t GuestAddrInfoError(int host_code);

// ---- socket addresses -------------------------------------------------------------------------
// The guest's layout: {u8 length, u8 family, ...}; at most 128 bytes.
constexpr uint32_t kMaxGuestSockaddr = 128;
constexpr uint32_t kGuestSockaddrInSize = 16;
constexpr uint32_t kGuestSockaddrIn6Size = 28;

// The host address of the guest's `length` bytes; nullopt (with the guest errno to report) for
// an unknown family or a length too short for it.
struct HostSockaddr {
  sockaddr_storage storage;
  socklen_t length;
};
std::optional<HostSockaddr> HostSockaddrFromGuest(const uint8_t* bytes, uint32_t length,
                                                  int32_t* guest_errno);
// Writes the guest form of a host address to `out` (kMaxGuestSockaddr bytes); answers its
// length, 0 for a family the guest has no layout for here.
uint32_t GuestSockaddrFromHost(const sockaddr* address, socklen_t length, uint8_t* out);

}  // namespace emu2::bsd
