/*
 * Translates numbers between the guest's socket ABI and the Linux host's, using constant tables
 * and linear scans. Errno values and name-resolution error codes go from host to guest, with a
 * fixed fallback for values in no row. Flag words go from guest to host bit by bit through ToHost,
 * and status flags also go back the other way. Families and socket options answer nullopt when
 * there is no counterpart. Socket addresses are rebuilt field by field between the guest's
 * length-prefixed layout and the host's sockaddr structures, and nothing here holds mutable state.
 */
#include "runtime/core/runtime/network/bsd_numbering.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace emu2::bsd {

namespace {

// {host, guest} pairs; a host errno not listed is EIO for the guest.
constexpr std::pair<int, int32_t> kErrnos[] = {
    {EPERM, 1},
    {ENOENT, 2},
    {ESRCH, 3},
    {EINTR, 4},
    {EIO, 5},
    {ENXIO, 6},
    {E2BIG, 7},
    {ENOEXEC, 8},
    {EBADF, 9},
    {ECHILD, 10},
    {EDEADLK, 11},
    {ENOMEM, 12},
    {EACCES, 13},
    {EFAULT, 14},
    {ENOTBLK, 15},
    {EBUSY, 16},
    {EEXIST, 17},
    {EXDEV, 18},
    {ENODEV, 19},
    {ENOTDIR, 20},
    {EISDIR, 21},
    {EINVAL, 22},
    {ENFILE, 23},
    {EMFILE, 24},
    {ENOTTY, 25},
    {ETXTBSY, 26},
    {EFBIG, 27},
    {ENOSPC, 28},
    {ESPIPE, 29},
    {EROFS, 30},
    {EMLINK, 31},
    {EPIPE, 32},
    {EDOM, 33},
    {ERANGE, 34},
    {EAGAIN, 35},  // EWOULDBLOCK is the same value on both sides
    {EINPROGRESS, 36},
    {EALREADY, 37},
    {ENOTSOCK, 38},
    {EDESTADDRREQ, 39},
    {EMSGSIZE, 40},
    {EPROTOTYPE, 41},
    {ENOPROTOOPT, 42},
    {EPROTONOSUPPORT, 43},
    {ESOCKTNOSUPPORT, 44},
    {EOPNOTSUPP, 45},
    {EPFNOSUPPORT, 46},
    {EAFNOSUPPORT, 47},
    {EADDRINUSE, 48},
    {EADDRNOTAVAIL, 49},
    {ENETDOWN, 50},
    {ENETUNREACH, 51},
    {ENETRESET, 52},
    {ECONNABORTED, 53},
    {ECONNRESET, 54},
    {ENOBUFS, 55},
    {EISCONN, 56},
    {ENOTCONN, 57},
    {ESHUTDOWN, 58},
    {ETOOMANYREFS, 59},
    {ETIMEDOUT, 60},
    {ECONNREFUSED, 61},
    {ELOOP, 62},
    {ENAMETOOLONG, 63},
    {EHOSTDOWN, 64},
    {EHOSTUNREACH, 65},
    {ENOTEMPTY, 66},
    {EUSERS, 68},
    {EDQUOT, 69},
    {ESTALE, 70},
    {EREMOTE, 71},
    {ENOLCK, 77},
    {ENOSYS, 78},
    {EOVERFLOW, 84},
    {ECANCELED, 89},
    {EIDRM, 90},
    {ENOMSG, 91},
    {EILSEQ, 92},
    {EBADMSG, 94},
    {EMULTIHOP, 95},
    {ENODATA, 96},
    {ENOLINK, 97},
    {ENOSR, 98},
    {ENOSTR, 99},
    {EPROTO, 100},
    {ETIME, 101},
};

// One bit in each numbering; a word is translated by testing every row's bit independently, so the
// order of rows never changes a result.
struct FlagPair {
  uint32_t guest;
  int host;
};

// The fcntl status bits other than the access mode, which HostStatusFlags and GuestStatusFlags
// carry over unchanged outside this table.
constexpr FlagPair kStatusFlags[] = {
    {kO_NONBLOCK, O_NONBLOCK},
    {kO_APPEND, O_APPEND},
    {kO_ASYNC, O_ASYNC},
};

// Used only guest to host, by HostMessageFlags.
constexpr FlagPair kMessageFlags[] = {
    {kMSG_OOB, MSG_OOB}, {kMSG_PEEK, MSG_PEEK},       {kMSG_DONTROUTE, MSG_DONTROUTE},
    {kMSG_EOR, MSG_EOR}, {kMSG_WAITALL, MSG_WAITALL}, {kMSG_DONTWAIT, MSG_DONTWAIT},
};

// getaddrinfo hint flags, guest to host only; the flags in each result record do not go through
// this table.
constexpr FlagPair kAddrInfoFlags[] = {
    {kAI_PASSIVE, AI_PASSIVE},         {kAI_CANONNAME, AI_CANONNAME},
    {kAI_NUMERICHOST, AI_NUMERICHOST}, {kAI_ALL, AI_ALL},
    {kAI_ADDRCONFIG, AI_ADDRCONFIG},   {kAI_V4MAPPED, AI_V4MAPPED},
    {kAI_NUMERICSERV, AI_NUMERICSERV},
};

// getnameinfo flags, guest to host only.
constexpr FlagPair kNameInfoFlags[] = {
    {kNI_NOFQDN, NI_NOFQDN},     {kNI_NUMERICHOST, NI_NUMERICHOST},
    {kNI_NAMEREQD, NI_NAMEREQD}, {kNI_NUMERICSERV, NI_NUMERICSERV},
    {kNI_DGRAM, NI_DGRAM},
};

// Host EAI codes to the guest's. EAI_NODATA and EAI_ADDRFAMILY have no guest row of their own and
// both collapse onto kEAI_NONAME, so the guest sees the same code as for an unknown name.
constexpr std::pair<int, int32_t> kAddrInfoErrors[] = {
    {EAI_AGAIN, kEAI_AGAIN},       {EAI_BADFLAGS, kEAI_BADFLAGS}, {EAI_FAIL, kEAI_FAIL},
    {EAI_FAMILY, kEAI_FAMILY},     {EAI_MEMORY, kEAI_MEMORY},     {EAI_NONAME, kEAI_NONAME},
    {EAI_SERVICE, kEAI_SERVICE},   {EAI_SOCKTYPE, kEAI_SOCKTYPE}, {EAI_SYSTEM, kEAI_SYSTEM},
    {EAI_OVERFLOW, kEAI_OVERFLOW}, {EAI_NODATA, kEAI_NONAME},     {EAI_ADDRFAMILY, kEAI_NONAME},
};

// Keyed by the pair (guest_level, guest_option); host also says how the option's value is laid out
// in guest memory.
struct OptionRow {
  int32_t guest_level;
  int32_t guest_option;
  HostOption host;
};

// HostSocketOption scans this with a linear search on both guest fields. The guest's
// kTCP_KEEPALIVE row maps to the host's TCP_KEEPIDLE. kSO_NOSIGPIPE has no row, so it looks up as
// nullopt.
constexpr OptionRow kOptions[] = {
    {kSOL_SOCKET, 0x1, {SOL_SOCKET, SO_DEBUG, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_REUSEADDR, {SOL_SOCKET, SO_REUSEADDR, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_KEEPALIVE, {SOL_SOCKET, SO_KEEPALIVE, OptionValue::kInt}},
    {kSOL_SOCKET, 0x10, {SOL_SOCKET, SO_DONTROUTE, OptionValue::kInt}},
    {kSOL_SOCKET, 0x20, {SOL_SOCKET, SO_BROADCAST, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_LINGER, {SOL_SOCKET, SO_LINGER, OptionValue::kLinger}},
    {kSOL_SOCKET, 0x100, {SOL_SOCKET, SO_OOBINLINE, OptionValue::kInt}},
    {kSOL_SOCKET, 0x200, {SOL_SOCKET, SO_REUSEPORT, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_SNDBUF, {SOL_SOCKET, SO_SNDBUF, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_RCVBUF, {SOL_SOCKET, SO_RCVBUF, OptionValue::kInt}},
    {kSOL_SOCKET, 0x1003, {SOL_SOCKET, SO_SNDLOWAT, OptionValue::kInt}},
    {kSOL_SOCKET, 0x1004, {SOL_SOCKET, SO_RCVLOWAT, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_SNDTIMEO, {SOL_SOCKET, SO_SNDTIMEO, OptionValue::kTimeval}},
    {kSOL_SOCKET, kSO_RCVTIMEO, {SOL_SOCKET, SO_RCVTIMEO, OptionValue::kTimeval}},
    {kSOL_SOCKET, kSO_ERROR, {SOL_SOCKET, SO_ERROR, OptionValue::kInt}},
    {kSOL_SOCKET, kSO_TYPE, {SOL_SOCKET, SO_TYPE, OptionValue::kInt}},
    {kIPPROTO_TCP, kTCP_NODELAY, {IPPROTO_TCP, TCP_NODELAY, OptionValue::kInt}},
    {kIPPROTO_TCP, kTCP_KEEPALIVE, {IPPROTO_TCP, TCP_KEEPIDLE, OptionValue::kInt}},
    {kIPPROTO_TCP, 0x101, {IPPROTO_TCP, TCP_KEEPINTVL, OptionValue::kInt}},
    {kIPPROTO_TCP, 0x102, {IPPROTO_TCP, TCP_KEEPCNT, OptionValue::kInt}},
};

// ORs the host bit of every row whose guest bit is set, so guest bits in no row contribute
// nothing. Example: guest 0x82 against kMessageFlags matches kMSG_PEEK and kMSG_DONTWAIT and gives
// MSG_PEEK | MSG_DONTWAIT.
template <size_t N>
int ToHost(uint32_t guest, const FlagPair (&rows)[N]) {
  int host = 0;
  for (const FlagPair& row : rows)
    if ((guest & row.guest) != 0) host |= row.host;
  return host;
}

}  // namespace

// Answers the first row whose host value matches. A host errno in no row, 0 included, becomes
// kEIO.
int32_t GuestErrno(int host_errno) {
  for (const auto& [host, guest] : kErrnos)
    if (host == host_errno) return guest;
  return kEIO;
}

// Only the four shared families translate. Any other guest value is nullopt, so callers can refuse
// with kEAFNOSUPPORT or kEAI_FAMILY instead of passing an unknown number to the host.
std::optional<int> HostFamily(int32_t guest_family) {
  switch (guest_family) {
    case kAF_UNSPEC:
      return AF_UNSPEC;
    case kAF_UNIX:
      return AF_UNIX;
    case kAF_INET:
      return AF_INET;
    case kAF_INET6:
      return AF_INET6;
    default:
      return std::nullopt;
  }
}

// Inverse of HostFamily over the same four families.
std::optional<int32_t> GuestFamily(int host_family) {
  switch (host_family) {
    case AF_UNSPEC:
      return kAF_UNSPEC;
    case AF_UNIX:
      return kAF_UNIX;
    case AF_INET:
      return kAF_INET;
    case AF_INET6:
      return kAF_INET6;
    default:
      return std::nullopt;
  }
}

// The access-mode bits are kept as they are and the rest go through kStatusFlags. Example: guest
// 0x0006 keeps access mode 2 and adds the host's O_NONBLOCK.
int HostStatusFlags(uint32_t guest_flags) {
  return static_cast<int>(guest_flags & O_ACCMODE) | ToHost(guest_flags, kStatusFlags);
}

// Host bits outside O_ACCMODE and outside the table are not reported to the guest.
uint32_t GuestStatusFlags(int host_flags) {
  uint32_t guest = static_cast<uint32_t>(host_flags & O_ACCMODE);
  for (const FlagPair& row : kStatusFlags)
    if ((host_flags & row.host) != 0) guest |= row.guest;
  return guest;
}

int HostMessageFlags(uint32_t guest_flags) { return ToHost(guest_flags, kMessageFlags); }

// nullopt for any pair not in kOptions, including a known option number asked at a different
// level.
std::optional<HostOption> HostSocketOption(int32_t guest_level, int32_t guest_option) {
  for (const OptionRow& row : kOptions)
    if (row.guest_level == guest_level && row.guest_option == guest_option) return row.host;
  return std::nullopt;
}

int HostAddrInfoFlags(int32_t guest_flags) {
  return ToHost(static_cast<uint32_t>(guest_flags), kAddrInfoFlags);
}

int HostNameInfoFlags(int32_t guest_flags) {
  return ToHost(static_cast<uint32_t>(guest_flags), kNameInfoFlags);
}

// 0 is checked first because success has no table row; without this check a success would become
// kEAI_FAIL.
int32_t GuestAddrInfoError(int host_code) {
  if (host_code == 0) return 0;
  for (const auto& [host, guest] : kAddrInfoErrors)
    if (host == host_code) return guest;
  return kEAI_FAIL;
}

// The guest's length byte is ignored and only the caller's length counts. guest_errno is preset to
// kEINVAL so every short-buffer return reports that. It becomes kEAFNOSUPPORT only when the family
// is unknown.
std::optional<HostSockaddr> HostSockaddrFromGuest(const uint8_t* bytes, uint32_t length,
                                                  int32_t* guest_errno) {
  HostSockaddr out{};
  *guest_errno = kEINVAL;
  // Fewer than 2 bytes cannot hold the family byte.
  if (length < 2) return std::nullopt;
  const uint8_t family = bytes[1];
  // Port and address are copied as raw bytes, so they stay in network byte order on both sides;
  // the guest's 8 trailing bytes are not read. Example: 16 guest bytes {16, 2, port, addr, zeros}
  // become a host sockaddr_in of sizeof(sockaddr_in).
  if (family == kAF_INET) {
    if (length < kGuestSockaddrInSize) return std::nullopt;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_port, bytes + 2, 2);
    std::memcpy(&in.sin_addr, bytes + 4, 4);
    std::memcpy(&out.storage, &in, sizeof in);
    out.length = sizeof in;
    return out;
  }
  // Guest offsets within the kGuestSockaddrIn6Size (28) bytes: port 2, flowinfo 4, address 8,
  // scope id 24.
  if (family == kAF_INET6) {
    if (length < kGuestSockaddrIn6Size) return std::nullopt;
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    std::memcpy(&in6.sin6_port, bytes + 2, 2);
    std::memcpy(&in6.sin6_flowinfo, bytes + 4, 4);
    std::memcpy(&in6.sin6_addr, bytes + 8, 16);
    std::memcpy(&in6.sin6_scope_id, bytes + 24, 4);
    std::memcpy(&out.storage, &in6, sizeof in6);
    out.length = sizeof in6;
    return out;
  }
  // No minimum length beyond the family byte: the path is whatever follows, cut so the last byte
  // of the zeroed sun_path stays a terminator. With Linux's 108-byte sun_path at most 107 bytes
  // are copied. A 12-byte guest address gives a 10-byte path and a host length of
  // offsetof(sun_path) + 10.
  if (family == kAF_UNIX) {
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    const uint32_t path = std::min<uint32_t>(length - 2, sizeof un.sun_path - 1);
    std::memcpy(un.sun_path, bytes + 2, path);
    std::memcpy(&out.storage, &un, sizeof un);
    out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path);
    return out;
  }
  *guest_errno = kEAFNOSUPPORT;
  return std::nullopt;
}

// out must hold kMaxGuestSockaddr bytes, and all of them are zeroed first, so the tail of a
// sockaddr_in and the whole buffer on a 0 answer read as zeros.
uint32_t GuestSockaddrFromHost(const sockaddr* address, socklen_t length, uint8_t* out) {
  std::memset(out, 0, kMaxGuestSockaddr);
  // Converted only when length covers the full host structure; the structure is copied to a local
  // before its fields are read. AF_UNIX and any other family fall through to 0.
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in in;
    std::memcpy(&in, address, sizeof in);
    out[0] = kGuestSockaddrInSize;
    out[1] = kAF_INET;
    std::memcpy(out + 2, &in.sin_port, 2);
    std::memcpy(out + 4, &in.sin_addr, 4);
    return kGuestSockaddrInSize;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 in6;
    std::memcpy(&in6, address, sizeof in6);
    out[0] = kGuestSockaddrIn6Size;
    out[1] = kAF_INET6;
    std::memcpy(out + 2, &in6.sin6_port, 2);
    std::memcpy(out + 4, &in6.sin6_flowinfo, 4);
    std::memcpy(out + 8, &in6.sin6_addr, 16);
    std::memcpy(out + 24, &in6.sin6_scope_id, 4);
    return kGuestSockaddrIn6Size;
  }
  return 0;
}

}  // namespace emu2::bsd
