/*
 * Keeps the guest's socket descriptors and implements its socket imports on host sockets.
 * GuestSocketTable maps guest numbers in [kFirst, kEnd) to shared GuestSocketEntry objects that
 * own host descriptors, all under one mutex. Each import Acquires its entry and holds the
 * reference for the whole call, translating arguments and results through the bsd functions.
 * Failure sets the guest errno and answers -1, while name resolution answers EAI codes instead.
 * Close removes the entry and marks it closed; the last holder closes the host descriptor, and
 * calls still blocked in the host are woken by a shutdown.
 */
#include "runtime/core/runtime/network/guest_sockets.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/guest_thread.h"
#include "runtime/core/runtime/log.h"
#include "runtime/core/runtime/network/bsd_numbering.h"

namespace emu2 {

// ---- table ------------------------------------------------------------------------------------

GuestSocketEntry::~GuestSocketEntry() {
  // Closes the host descriptor unless Close already took it and left -1, so the descriptor is not
  // closed a second time here.
  if (const int fd = host_fd_.load(std::memory_order_acquire); fd >= 0) ::close(fd);
}

// The exchange takes the descriptor and leaves -1 in one atomic step, so the destructor and later
// host_fd() reads see it gone. Answers the host close's result, 0 or -1.
int GuestSocketEntry::Close() { return ::close(host_fd_.exchange(-1, std::memory_order_acq_rel)); }

// Caller holds mutex_. The used_ check guarantees a free slot, so the scan ends. Numbers are
// handed out round-robin from next_, wrapping from kEnd - 1 to kFirst, so a freed number is reused
// only once the scan comes round to it again.
std::optional<uint32_t> GuestSocketTable::TakeLocked(int host_fd) {
  if (used_ >= kCapacity) return std::nullopt;
  uint32_t guest = next_;
  while (entries_[guest - kFirst] != nullptr) guest = guest + 1 == kEnd ? kFirst : guest + 1;
  entries_[guest - kFirst] = std::make_shared<GuestSocketEntry>(host_fd);
  ++used_;
  next_ = guest + 1 == kEnd ? kFirst : guest + 1;
  return guest;
}

// nullopt when the table is full; the caller then still owns host_fd and must close it.
std::optional<uint32_t> GuestSocketTable::Insert(int host_fd) {
  std::lock_guard lock(mutex_);
  return TakeLocked(host_fd);
}

// Room for both is checked before either is taken, so the pair goes in together or not at all.
// This is also why neither dereference below can meet nullopt.
bool GuestSocketTable::InsertPair(int host_a, int host_b, uint32_t* guest_a, uint32_t* guest_b) {
  std::lock_guard lock(mutex_);
  if (used_ + 2 > kCapacity) return false;
  *guest_a = *TakeLocked(host_a);
  *guest_b = *TakeLocked(host_b);
  return true;
}

// Out-of-range numbers are rejected before locking, and a free slot answers nullptr. The answer is
// a copy of the shared reference, so the entry and its host descriptor stay alive while the caller
// keeps it, even if Close takes it from the table meanwhile.
GuestSocketRef GuestSocketTable::Acquire(uint32_t guest_fd) const {
  if (guest_fd < kFirst || guest_fd >= kEnd) return nullptr;
  std::lock_guard lock(mutex_);
  return entries_[guest_fd - kFirst];
}

// The reference is dropped on return, so nothing here keeps the answered host descriptor open
// afterwards; -1 for a number with no entry.
int GuestSocketTable::HostFd(uint32_t guest_fd) const {
  const GuestSocketRef entry = Acquire(guest_fd);
  return entry ? entry->host_fd() : -1;
}

// Moving out empties the slot, so later Acquires fail and TakeLocked may reuse the number. used_
// drops only when there was an entry, so a second Take of the same number changes nothing.
GuestSocketRef GuestSocketTable::Take(uint32_t guest_fd) {
  if (guest_fd < kFirst || guest_fd >= kEnd) return nullptr;
  std::lock_guard lock(mutex_);
  GuestSocketRef entry = std::move(entries_[guest_fd - kFirst]);
  if (entry) --used_;
  return entry;
}

// Takes a snapshot under the lock of the taken numbers from kFirst up to limit, clamped to kEnd.
// Each entry comes with its own reference, so it outlives a concurrent Close.
std::vector<std::pair<uint32_t, GuestSocketRef>> GuestSocketTable::EntriesBelow(
    uint32_t limit) const {
  std::vector<std::pair<uint32_t, GuestSocketRef>> entries;
  std::lock_guard lock(mutex_);
  for (uint32_t g = kFirst; g < std::min(limit, kEnd); ++g)
    if (entries_[g - kFirst]) entries.emplace_back(g, entries_[g - kFirst]);
  return entries;
}

size_t GuestSocketTable::size() const {
  std::lock_guard lock(mutex_);
  return used_;
}

// ---- imports ----------------------------------------------------------------------------------

namespace net {

namespace {

// Sets the guest errno (in the guest's numbering) and answers -1, the failure of every import.
int32_t Refuse(int32_t guest_errno) {
  armv7re::GuestErrno() = guest_errno;
  return -1;
}

// Sets the guest errno from the host's and answers -1.
int32_t FailWithErrno(int host_errno) { return Refuse(bsd::GuestErrno(host_errno)); }

// Like FailWithErrno, but first logs the call name and both errno values.
int32_t Fail(const char* what, int host_errno) {
  const int32_t guest = bsd::GuestErrno(host_errno);
  spdlog::error("[emu2/net] {} failed: host errno={} -> guest {}", what, host_errno, guest);
  return Refuse(guest);
}

GuestSocketTable& Table(ImportCall& call) { return call.emulator().sockets(); }

// True once Close has marked any held entry; used to stop retrying a wait and to answer kEBADF.
bool AnyClosed(const std::vector<GuestSocketRef>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const GuestSocketRef& entry) { return entry->closed(); });
}

// Guest struct timeval {u32 seconds, i32 microseconds}.
constexpr uint32_t kGuestTimevalSize = 8;

// The guest fd_set bytes that cover descriptors 0 to n - 1.
uint32_t FdSetBytes(uint32_t n) { return (n + 7) / 8; }

// Bit k is in byte k / 8 at bit k % 8. For k = 10 that is byte 1, bit 2, counted from guest
// address set.
bool FdBit(const uint8_t* mem, uint32_t set, uint32_t k) {
  return (mem[set + k / 8] >> (k % 8) & 1) != 0;
}

void SetFdBit(uint8_t* mem, uint32_t set, uint32_t k, bool on) {
  const auto bit = static_cast<uint8_t>(1u << (k % 8));
  if (on)
    mem[set + k / 8] |= bit;
  else
    mem[set + k / 8] &= static_cast<uint8_t>(~bit);
}

}  // namespace

// type and protocol reach the host untranslated. SOCK_CLOEXEC keeps the host descriptor out of
// host child processes across exec. If the table is full, the new host socket is closed so it does
// not stay open with no guest number.
int32_t Socket(ImportCall& call, int32_t domain, int32_t type, int32_t protocol) {
  const std::optional<int> family = bsd::HostFamily(domain);
  if (!family) return Refuse(bsd::kEAFNOSUPPORT);
  const int host = ::socket(*family, type | SOCK_CLOEXEC, protocol);
  if (host < 0) return Fail("socket", errno);
  const std::optional<uint32_t> guest = Table(call).Insert(host);
  if (!guest) {
    ::close(host);
    return Refuse(bsd::kEMFILE);
  }
  return static_cast<int32_t>(*guest);
}

// Both host descriptors are closed when the table lacks room for two. The two guest numbers are
// stored as u32 values at fds and fds + 4, and nothing is written when fds is null.
int32_t SocketPair(ImportCall& call, int32_t domain, int32_t type, int32_t protocol,
                   GuestPtr<uint32_t> fds) {
  const std::optional<int> family = bsd::HostFamily(domain);
  if (!family) return Refuse(bsd::kEAFNOSUPPORT);
  int host[2];
  if (::socketpair(*family, type | SOCK_CLOEXEC, protocol, host) != 0) return FailWithErrno(errno);
  uint32_t a = 0;
  uint32_t b = 0;
  if (!Table(call).InsertPair(host[0], host[1], &a, &b)) {
    ::close(host[0]);
    ::close(host[1]);
    return Refuse(bsd::kEMFILE);
  }
  if (fds) {
    StoreU32(call.mem(), fds.address(), a);
    StoreU32(call.mem(), fds.address() + 4, b);
  }
  return 0;
}

// The descriptor is checked before the address, so a bad descriptor reports kEBADF even with a
// null address. At most kMaxGuestSockaddr bytes are copied into a zeroed buffer, and that clamped
// count, not the guest's length, is what HostSockaddrFromGuest sees.
int32_t Connect(ImportCall& call, uint32_t fd, uint32_t address, uint32_t length) {
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  if (address == 0 || length == 0) return Refuse(bsd::kEINVAL);
  uint8_t bytes[bsd::kMaxGuestSockaddr] = {};
  const uint32_t n = std::min(length, bsd::kMaxGuestSockaddr);
  CopyFromGuest(call.mem(), address, bytes, n);
  int32_t guest_errno = 0;
  const std::optional<bsd::HostSockaddr> target =
      bsd::HostSockaddrFromGuest(bytes, n, &guest_errno);
  if (!target) return Refuse(guest_errno);
  if (::connect(host, reinterpret_cast<const sockaddr*>(&target->storage), target->length) == 0)
    return 0;
  const int32_t guest = bsd::GuestErrno(errno);
  // kEINPROGRESS is the normal answer of a non-blocking connect, so only other failures are
  // logged.
  if (guest != bsd::kEINPROGRESS)
    spdlog::error("[emu2/net] connect(gfd={}) failed: guest errno {}", fd, guest);
  return Refuse(guest);
}

// node and service are read with GuestCString bounded at 1025, and null pointers stay null. Hints
// are read as u32 words: flags at 0, family at 4, socktype at 8, protocol at 12; only flags and
// family are translated. The host list is rebuilt as 32-byte records on the emulator heap and
// freed on the host before returning. The guest frees its copy with FreeAddrInfo.
int32_t GetAddrInfo(ImportCall& call, GuestPtr<const char> node, GuestPtr<const char> service,
                    uint32_t hints, GuestPtr<uint32_t> result) {
  Emulator& emulator = call.emulator();
  uint8_t* mem = emulator.mem();
  const auto text = [&](GuestPtr<const char> p) -> std::optional<std::string> {
    if (!p) return std::nullopt;
    return std::string(GuestCString(mem, p.address(), 1025));
  };
  const std::optional<std::string> node_text = text(node);
  const std::optional<std::string> service_text = text(service);
  addrinfo host_hints{};
  if (hints != 0) {
    host_hints.ai_flags = bsd::HostAddrInfoFlags(static_cast<int32_t>(LoadU32(mem, hints)));
    const std::optional<int> family =
        bsd::HostFamily(static_cast<int32_t>(LoadU32(mem, hints + 4)));
    // An unknown guest family fails without calling the host, with *result set to 0 as on every
    // failure here.
    if (!family) {
      if (result) StoreU32(mem, result.address(), 0);
      return bsd::kEAI_FAMILY;
    }
    host_hints.ai_family = *family;
    host_hints.ai_socktype = static_cast<int>(LoadU32(mem, hints + 8));
    host_hints.ai_protocol = static_cast<int>(LoadU32(mem, hints + 12));
  }
  addrinfo* list = nullptr;
  const int code = ::getaddrinfo(node_text ? node_text->c_str() : nullptr,
                                 service_text ? service_text->c_str() : nullptr,
                                 hints != 0 ? &host_hints : nullptr, &list);
  if (code != 0) {
    if (result) StoreU32(mem, result.address(), 0);
    return bsd::GuestAddrInfoError(code);
  }
  uint32_t first = 0;
  uint32_t previous = 0;
  // Record layout: flags 0, family 4, socktype 8, protocol 12, address length 16, address pointer
  // 24, next 28; offset 20 stays zero. Host entries whose family or address the guest cannot
  // represent, AF_UNIX ones included, are skipped.
  for (const addrinfo* r = list; r != nullptr; r = r->ai_next) {
    const std::optional<int32_t> family = bsd::GuestFamily(r->ai_family);
    uint8_t address[bsd::kMaxGuestSockaddr];
    const uint32_t address_length =
        r->ai_addr != nullptr ? bsd::GuestSockaddrFromHost(r->ai_addr, r->ai_addrlen, address) : 0;
    if (!family || address_length == 0) continue;  // nothing the guest could use
    const uint32_t record = emulator.heap().Allocate(32);
    // Out of heap: the records built so far are still answered with success.
    if (record == 0) break;
    // If the address copy cannot be allocated, the record is kept with length 0 and a null
    // address.
    const uint32_t copy = emulator.heap().Allocate(address_length);
    std::memset(mem + record, 0, 32);
    // Only the AI_PASSIVE and AI_CANONNAME bits of the host's flags are stored, as host values.
    StoreU32(mem, record, static_cast<uint32_t>(r->ai_flags & (AI_PASSIVE | AI_CANONNAME)));
    StoreU32(mem, record + 4, static_cast<uint32_t>(*family));
    StoreU32(mem, record + 8, static_cast<uint32_t>(r->ai_socktype));
    StoreU32(mem, record + 12, static_cast<uint32_t>(r->ai_protocol));
    StoreU32(mem, record + 16, copy != 0 ? address_length : 0);
    if (copy != 0) std::memcpy(mem + copy, address, address_length);
    StoreU32(mem, record + 24, copy);
    // The memset left next at offset 28 zero, so the last record ends the list. If every host
    // entry was skipped, first stays 0 and the guest gets an empty list with success.
    if (previous != 0)
      StoreU32(mem, previous + 28, record);
    else
      first = record;
    previous = record;
  }
  ::freeaddrinfo(list);
  if (result) StoreU32(mem, result.address(), first);
  return 0;
}

// next is read before its record is freed, and each record's address copy is freed before the
// record itself.
void FreeAddrInfo(ImportCall& call, uint32_t first) {
  Emulator& emulator = call.emulator();
  // Bounded: a list the guest has made circular must not hang the walk.
  for (uint32_t record = first, n = 0; record != 0 && n < 4096; ++n) {
    const uint32_t next = LoadU32(emulator.mem(), record + 28);
    if (const uint32_t copy = LoadU32(emulator.mem(), record + 24); copy != 0)
      emulator.heap().Free(copy);
    emulator.heap().Free(record);
    record = next;
  }
}

// A null address leaves the buffer zeroed, and family byte 0 is no family HostSockaddrFromGuest
// accepts. So it answers kEAI_FAMILY, like a short or unknown address. Names go to host buffers of
// NI_MAXHOST and NI_MAXSERV bytes and are then copied out. A null pointer or zero room means that
// name is not requested.
int32_t GetNameInfo(ImportCall& call, uint32_t address, uint32_t length, uint32_t host,
                    uint32_t host_length, uint32_t service, uint32_t service_length,
                    int32_t flags) {
  uint8_t* mem = call.mem();
  uint8_t bytes[bsd::kMaxGuestSockaddr] = {};
  const uint32_t n = std::min(length, bsd::kMaxGuestSockaddr);
  if (address != 0) CopyFromGuest(mem, address, bytes, n);
  int32_t guest_errno = 0;
  const std::optional<bsd::HostSockaddr> target =
      bsd::HostSockaddrFromGuest(bytes, n, &guest_errno);
  if (!target) return bsd::kEAI_FAMILY;
  char host_name[NI_MAXHOST];
  char service_name[NI_MAXSERV];
  const bool want_host = host != 0 && host_length != 0;
  const bool want_service = service != 0 && service_length != 0;
  const int code =
      ::getnameinfo(reinterpret_cast<const sockaddr*>(&target->storage), target->length,
                    want_host ? host_name : nullptr, want_host ? sizeof host_name : 0,
                    want_service ? service_name : nullptr, want_service ? sizeof service_name : 0,
                    bsd::HostNameInfoFlags(flags));
  if (code != 0) return bsd::GuestAddrInfoError(code);
  // Copies at most room - 1 bytes and a NUL; room is at least 1 because want_host and want_service
  // require it. Example: room 8 with "localhost" writes "localho" and a NUL. A destination outside
  // guest memory is left unwritten without failing the call.
  const auto copy_out = [&](uint32_t to, uint32_t room, const char* text) {
    const size_t len = std::min<size_t>(std::strlen(text), room - 1);
    if (!GuestRangeFits(to, len + 1)) return;
    std::memcpy(mem + to, text, len);
    mem[to + len] = 0;
  };
  if (want_host) copy_out(host, host_length, host_name);
  if (want_service) copy_out(service, service_length, service_name);
  return 0;
}

// Required guest lengths are 4 for an int, 8 for a linger and kGuestTimevalSize for a timeval.
// Each value is rebuilt as the host's type before setsockopt, and every failure is logged with the
// guest level and option.
int32_t SetSockOpt(ImportCall& call, uint32_t fd, int32_t level, int32_t option, uint32_t value,
                   uint32_t length) {
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  // Accepted without a host call because Send always adds MSG_NOSIGNAL.
  if (level == bsd::kSOL_SOCKET && option == bsd::kSO_NOSIGPIPE) return 0;  // send never signals
  const std::optional<bsd::HostOption> mapped = bsd::HostSocketOption(level, option);
  const auto failed = [&](int32_t guest) {
    spdlog::error("[emu2/net] setsockopt(gfd={}, 0x{:x}/0x{:x}, len={}) failed: guest errno {}", fd,
                  level, option, length, guest);
    return Refuse(guest);
  };
  if (!mapped) return failed(bsd::kENOPROTOOPT);
  const uint8_t* mem = call.mem();
  int rc = -1;
  switch (mapped->value) {
    case bsd::OptionValue::kInt: {
      if (value == 0 || length < 4) return failed(bsd::kEINVAL);
      const int v = static_cast<int>(LoadU32(mem, value));
      rc = ::setsockopt(host, mapped->level, mapped->name, &v, sizeof v);
      break;
    }
    case bsd::OptionValue::kLinger: {
      if (value == 0 || length < 8) return failed(bsd::kEINVAL);
      linger v{static_cast<int>(LoadU32(mem, value)), static_cast<int>(LoadU32(mem, value + 4))};
      rc = ::setsockopt(host, mapped->level, mapped->name, &v, sizeof v);
      break;
    }
    case bsd::OptionValue::kTimeval: {
      if (value == 0 || length < kGuestTimevalSize) return failed(bsd::kEINVAL);
      timeval v{};
      // Seconds are zero-extended from u32 and microseconds sign-extended from i32, so guest {5,
      // 250000} becomes host 5 seconds and 250000 microseconds.
      v.tv_sec = static_cast<time_t>(LoadU32(mem, value));
      v.tv_usec = static_cast<suseconds_t>(static_cast<int32_t>(LoadU32(mem, value + 4)));
      rc = ::setsockopt(host, mapped->level, mapped->name, &v, sizeof v);
      break;
    }
  }
  if (rc != 0) return failed(bsd::GuestErrno(errno));
  return 0;
}

// Only int options can be read; linger and timeval options answer kENOPROTOOPT, like unmapped
// ones. The guest's length must be at least 4 and is set to 4 on success.
int32_t GetSockOpt(ImportCall& call, uint32_t fd, int32_t level, int32_t option, uint32_t value,
                   GuestPtr<uint32_t> length) {
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  const std::optional<bsd::HostOption> mapped = bsd::HostSocketOption(level, option);
  if (!mapped || mapped->value != bsd::OptionValue::kInt) return Refuse(bsd::kENOPROTOOPT);
  uint8_t* mem = call.mem();
  if (value == 0 || !length || LoadU32(mem, length.address()) < 4) return Refuse(bsd::kEINVAL);
  int v = 0;
  socklen_t n = sizeof v;
  if (::getsockopt(host, mapped->level, mapped->name, &v, &n) != 0) return FailWithErrno(errno);
  // A pending socket error is an errno value: the guest reads it in its own numbering.
  if (mapped->level == SOL_SOCKET && mapped->name == SO_ERROR && v != 0) v = bsd::GuestErrno(v);
  StoreU32(mem, value, static_cast<uint32_t>(v));
  StoreU32(mem, length.address(), 4);
  return 0;
}

// Numbers outside the socket range answer 0 with no host call and no error. Inside the range, a
// number with no entry is kEBADF. Commands other than the four below also answer 0 without effect.
int32_t Fcntl(ImportCall& call, uint32_t fd, int32_t command, uint32_t argument) {
  if (fd < GuestSocketTable::kFirst || fd >= GuestSocketTable::kEnd) return 0;
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  switch (command) {
    case F_GETFD:  // 1 on both sides, as are F_SETFD and FD_CLOEXEC
      return ::fcntl(host, F_GETFD);
    case F_SETFD:
      // Only the FD_CLOEXEC bit of the argument reaches the host.
      return ::fcntl(host, F_SETFD, static_cast<int>(argument & FD_CLOEXEC));
    case F_GETFL: {
      const int flags = ::fcntl(host, F_GETFL);
      if (flags < 0) return FailWithErrno(errno);
      return static_cast<int32_t>(bsd::GuestStatusFlags(flags));
    }
    case F_SETFL: {
      // Guest bits with no host counterpart are dropped by HostStatusFlags before the host sees
      // them.
      if (::fcntl(host, F_SETFL, bsd::HostStatusFlags(argument)) == 0) return 0;
      const int32_t guest = bsd::GuestErrno(errno);
      spdlog::error("[emu2/net] fcntl(gfd={}, F_SETFL, 0x{:x}) failed: guest errno {}", fd,
                    argument, guest);
      return Refuse(guest);
    }
    default:
      return 0;
  }
}

// A null buffer or zero length answers 0 without a host call. The count is clamped to length, to
// GuestRoomFrom(buffer) and to 0x7FFFFFFF so the byte count fits the int32 result. The host reads
// straight into guest memory.
int32_t Recv(ImportCall& call, uint32_t fd, uint32_t buffer, uint32_t length, uint32_t flags) {
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  if (buffer == 0 || length == 0) return 0;
  const uint64_t n = std::min<uint64_t>({length, GuestRoomFrom(buffer), 0x7FFFFFFF});
  const ssize_t got = ::recv(host, call.mem() + buffer, n, bsd::HostMessageFlags(flags));
  // Checked before the host result because Close wakes blocked calls with a shutdown, which would
  // otherwise look like end of stream or a host error.
  if (entry->closed()) return Refuse(bsd::kEBADF);  // closed on another thread meanwhile
  if (got < 0) return FailWithErrno(errno);
  return static_cast<int32_t>(got);
}

// Uses the same clamping as Recv. MSG_NOSIGNAL makes a write to a broken connection fail with
// EPIPE instead of raising a host signal, which is why the guest's SO_NOSIGPIPE needs no host
// option.
int32_t Send(ImportCall& call, uint32_t fd, uint32_t buffer, uint32_t length, uint32_t flags) {
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  if (length == 0) return 0;
  const uint64_t n = std::min<uint64_t>({length, GuestRoomFrom(buffer), 0x7FFFFFFF});
  const ssize_t sent =
      ::send(host, call.mem() + buffer, n, bsd::HostMessageFlags(flags) | MSG_NOSIGNAL);
  if (entry->closed()) return Refuse(bsd::kEBADF);  // closed on another thread meanwhile
  if (sent < 0) return FailWithErrno(errno);
  return static_cast<int32_t>(sent);
}

// Emulates the guest's select with ppoll over the table's descriptors. Bits for numbers that are
// not guest sockets are cleared and never counted. ready counts set bits, so a descriptor ready
// for both reading and writing counts twice.
int32_t Select(ImportCall& call, int32_t count, uint32_t read_set, uint32_t write_set,
               uint32_t error_set, uint32_t timeout) {
  uint8_t* mem = call.mem();
  if (count < 0) return Refuse(bsd::kEINVAL);
  // The guest's sets hold at most 1,024 descriptors; never read or write past them, nor past
  // the end of guest memory.
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(count), GuestSocketTable::kEnd);
  // Each given set must fit in FdSetBytes(n) bytes; a count of 20 needs 3 bytes per set.
  for (const uint32_t set : {read_set, write_set, error_set}) {
    if (set != 0 && !GuestRangeFits(set, FdSetBytes(n))) return Refuse(bsd::kEINVAL);
  }
  std::optional<timespec> wait;
  if (timeout != 0) {
    // tv_sec is signed on the guest: a negative interval is invalid, not a wait of 136 years.
    const auto seconds = static_cast<int32_t>(LoadU32(mem, timeout));
    const auto micros = static_cast<int32_t>(LoadU32(mem, timeout + 4));
    // Example: {2, 500000} becomes 2 seconds and 500000000 nanoseconds. Microseconds of 1000000 or
    // more are refused rather than carried into seconds.
    if (seconds < 0 || micros < 0 || micros >= 1000000) return Refuse(bsd::kEINVAL);
    wait = timespec{static_cast<time_t>(seconds), static_cast<long>(micros) * 1000};
  }

  // One pollfd per table descriptor below n that any set asks about.
  struct Watch {
    uint32_t guest;
    bool read, write, error;
  };
  std::vector<Watch> watches;
  std::vector<pollfd> polls;
  // The entries stay held until the call returns, so a close on another thread can neither
  // close nor hand on a host number this wait looks at (restarted waits included).
  std::vector<GuestSocketRef> held;
  for (const auto& [guest, entry] : Table(call).EntriesBelow(n)) {
    const bool r = read_set != 0 && FdBit(mem, read_set, guest);
    const bool w = write_set != 0 && FdBit(mem, write_set, guest);
    const bool e = error_set != 0 && FdBit(mem, error_set, guest);
    if (!r && !w && !e) continue;
    short events = 0;
    if (r) events |= POLLIN;
    if (w) events |= POLLOUT;
    if (e) events |= POLLPRI;
    watches.push_back({guest, r, w, e});
    polls.push_back({entry->host_fd(), events, 0});
    held.push_back(entry);
  }

  // Start time for the remaining-time write-back below.
  const auto started = std::chrono::steady_clock::now();
  int rc;
  // Only an untimed wait is restarted after EINTR, and not once any held entry is closed. A timed
  // wait interrupted by a signal fails with the translated EINTR.
  do {
    rc = ::ppoll(polls.data(), polls.size(), wait ? &*wait : nullptr, nullptr);
  } while (rc < 0 && errno == EINTR && !wait && !AnyClosed(held));
  if (AnyClosed(held)) return Refuse(bsd::kEBADF);  // closed on another thread meanwhile
  if (rc < 0) return FailWithErrno(errno);

  int32_t ready = 0;
  bool stale = false;
  const auto mark = [&](uint32_t set, uint32_t k, bool on) {
    if (set != 0) SetFdBit(mem, set, k, on);
    if (on) ++ready;
  };
  // Every bit below n is cleared first; the ready ones are set again below.
  for (const uint32_t set : {read_set, write_set, error_set})
    if (set != 0)
      for (uint32_t k = 0; k < n; ++k) SetFdBit(mem, set, k, false);
  // Readable also counts hangup and error, and writable also counts error; the error set means
  // POLLPRI only. Example: revents POLLIN | POLLOUT for a descriptor in both the read and write
  // sets sets both bits and adds 2 to ready.
  for (size_t i = 0; i < watches.size(); ++i) {
    const short got = polls[i].revents;
    if ((got & POLLNVAL) != 0) stale = true;
    const Watch& w = watches[i];
    mark(w.read ? read_set : 0, w.guest, w.read && (got & (POLLIN | POLLHUP | POLLERR)) != 0);
    mark(w.write ? write_set : 0, w.guest, w.write && (got & (POLLOUT | POLLERR)) != 0);
    mark(w.error ? error_set : 0, w.guest, w.error && (got & POLLPRI) != 0);
  }
  // A descriptor was closed on another thread during the wait.
  if (stale) return Refuse(bsd::kEBADF);
  // Writes the time left back into the guest timeval, never below zero. Example: a 2.5 s timeout
  // that returns after 1.2 s stores 1 second and 300000 microseconds.
  if (wait) {
    const auto spent = std::chrono::steady_clock::now() - started;
    const auto total = std::chrono::seconds(wait->tv_sec) + std::chrono::nanoseconds(wait->tv_nsec);
    const auto left = std::max(std::chrono::nanoseconds(0),
                               std::chrono::duration_cast<std::chrono::nanoseconds>(total - spent));
    const auto left_seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    StoreU32(mem, timeout, static_cast<uint32_t>(left_seconds.count()));
    StoreU32(
        mem, timeout + 4,
        static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(left - left_seconds).count()));
  }
  return ready;
}

// how is passed to the host untranslated.
int32_t Shutdown(ImportCall& call, uint32_t fd, int32_t how) {
  const GuestSocketRef entry = Table(call).Acquire(fd);  // held for the whole call
  if (!entry) return Refuse(bsd::kEBADF);
  const int host = entry->host_fd();
  if (::shutdown(host, how) != 0) return FailWithErrno(errno);
  return 0;
}

// Take frees the number at once, so Socket may hand it out again before the host descriptor is
// closed. MarkClosed lets calls still holding the entry see the close.
int32_t Close(ImportCall& call, uint32_t fd) {
  const GuestSocketRef entry = Table(call).Take(fd);
  if (!entry) return Refuse(bsd::kEBADF);
  entry->MarkClosed();
  // Only calls in flight hold the entry besides this one now, and they only let go of it.
  if (entry.use_count() == 1) return entry->Close();
  // Wake them; the last one to let go closes the host descriptor.
  ::shutdown(entry->host_fd(), SHUT_RDWR);
  // The guest sees success now, though the host close happens later, in the destructor of the last
  // reference.
  return 0;
}

}  // namespace net

}  // namespace emu2
