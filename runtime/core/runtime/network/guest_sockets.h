// Guest BSD sockets on real host sockets. The guest never sees host descriptor numbers: it gets
// guest descriptors 256 to 1023 from the Emulator's GuestSocketTable, and every call translates
// descriptors, fd_set bit masks, socket addresses, address records, option and flag numbers and
// errno values between the guest's numbering (bsd_numbering.h) and the host's.
//
// Descriptors: each `socket` takes the next free number after the last one handed out,
// wrapping from 1023 back to 256, so a closed number is reused only after the others have had
// their turn and a process may open and close sockets for ever. `select` is answered with poll
// and looks only at descriptors the table holds (never at the guest's count beyond it). `send`
// never raises SIGPIPE. The table's mutex is held only for lookups, insertions and removals:
// host calls that block run without it.
//
// Closing while another thread is in a call on the same socket: every call holds the socket's
// entry for as long as it runs (the calls in flight are the holders of the entry), and the
// host descriptor is closed only when the last holder lets go. So a host number never changes
// hands under a running call. The guest's close frees the guest number at once, marks the
// entry closed and, when calls are in flight, shuts the host socket down, which wakes a recv,
// send or select waiting on it; each such call then answers EBADF.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/core/memory/guest_ptr.h"
#include "runtime/core/runtime/guest_call.h"

namespace emu2 {

// One guest socket's host descriptor, closed when the entry is destroyed (unless Close ran).
class GuestSocketEntry {
 public:
  explicit GuestSocketEntry(int host_fd) : host_fd_(host_fd) {}
  ~GuestSocketEntry();
  GuestSocketEntry(const GuestSocketEntry&) = delete;
  GuestSocketEntry& operator=(const GuestSocketEntry&) = delete;

  int host_fd() const { return host_fd_.load(std::memory_order_acquire); }
  // Whether the guest has closed the socket (a call still running on it answers EBADF).
  bool closed() const { return closed_.load(std::memory_order_acquire); }
  void MarkClosed() { closed_.store(true, std::memory_order_release); }
  // Closes the host descriptor now; the host's close result.
  int Close();

 private:
  std::atomic<int> host_fd_;  // -1 once Close ran
  std::atomic<bool> closed_{false};
};
using GuestSocketRef = std::shared_ptr<GuestSocketEntry>;

class GuestSocketTable {
 public:
  static constexpr uint32_t kFirst = 256;
  static constexpr uint32_t kEnd = 1024;  // one past the last guest descriptor
  static constexpr uint32_t kCapacity = kEnd - kFirst;

  GuestSocketTable() = default;
  // Closes every host descriptor nobody holds any more.
  ~GuestSocketTable() = default;
  GuestSocketTable(const GuestSocketTable&) = delete;
  GuestSocketTable& operator=(const GuestSocketTable&) = delete;

  // Enters a host descriptor; its guest descriptor, or nullopt when all 768 are in use.
  std::optional<uint32_t> Insert(int host_fd);
  // Enters two host descriptors under one hold; false (nothing entered) without room for both.
  bool InsertPair(int host_a, int host_b, uint32_t* guest_a, uint32_t* guest_b);
  // The entry of a guest descriptor, held by the caller for the call it makes; null for none.
  GuestSocketRef Acquire(uint32_t guest_fd) const;
  // The host descriptor of a guest descriptor, or -1 (valid only while somebody holds it).
  int HostFd(uint32_t guest_fd) const;
  // Removes the entry and hands it over; null when there was none.
  GuestSocketRef Take(uint32_t guest_fd);
  // The entries whose guest descriptor is below `limit`, in ascending order.
  std::vector<std::pair<uint32_t, GuestSocketRef>> EntriesBelow(uint32_t limit) const;
  size_t size() const;

 private:
  std::optional<uint32_t> TakeLocked(int host_fd);

  mutable std::mutex mutex_;
  std::array<GuestSocketRef, kCapacity> entries_;  // by guest descriptor - kFirst
  size_t used_ = 0;
  uint32_t next_ = kFirst;  // where the search for a free number starts
};

// The guest socket imports. Numbers the guest passes (families, levels, options, flags) are
// the guest's; failures set the guest errno in the guest's numbering.
namespace net {
int32_t Socket(ImportCall& call, int32_t domain, int32_t type, int32_t protocol);
int32_t SocketPair(ImportCall& call, int32_t domain, int32_t type, int32_t protocol,
                   GuestPtr<uint32_t> fds);
int32_t Connect(ImportCall& call, uint32_t fd, uint32_t address, uint32_t length);
int32_t GetAddrInfo(ImportCall& call, GuestPtr<const char> node, GuestPtr<const char> service,
                    uint32_t hints, GuestPtr<uint32_t> result);
void FreeAddrInfo(ImportCall& call, uint32_t first);
int32_t GetNameInfo(ImportCall& call, uint32_t address, uint32_t length, uint32_t host,
                    uint32_t host_length, uint32_t service, uint32_t service_length, int32_t flags);
int32_t SetSockOpt(ImportCall& call, uint32_t fd, int32_t level, int32_t option, uint32_t value,
                   uint32_t length);
int32_t GetSockOpt(ImportCall& call, uint32_t fd, int32_t level, int32_t option, uint32_t value,
                   GuestPtr<uint32_t> length);
int32_t Fcntl(ImportCall& call, uint32_t fd, int32_t command, uint32_t argument);
int32_t Recv(ImportCall& call, uint32_t fd, uint32_t buffer, uint32_t length, uint32_t flags);
int32_t Send(ImportCall& call, uint32_t fd, uint32_t buffer, uint32_t length, uint32_t flags);
int32_t Select(ImportCall& call, int32_t count, uint32_t read_set, uint32_t write_set,
               uint32_t error_set, uint32_t timeout);
int32_t Shutdown(ImportCall& call, uint32_t fd, int32_t how);
int32_t Close(ImportCall& call, uint32_t fd);
}  // namespace net

inline constexpr HostFunctionType& GuestSocket = AdaptHostImport<&net::Socket>;
inline constexpr HostFunctionType& GuestSocketPair = AdaptHostImport<&net::SocketPair>;
inline constexpr HostFunctionType& GuestConnect = AdaptHostImport<&net::Connect>;
inline constexpr HostFunctionType& GuestGetAddrInfo = AdaptHostImport<&net::GetAddrInfo>;
inline constexpr HostFunctionType& GuestFreeAddrInfo = AdaptHostImport<&net::FreeAddrInfo>;
inline constexpr HostFunctionType& GuestGetNameInfo = AdaptHostImport<&net::GetNameInfo>;
inline constexpr HostFunctionType& GuestSetSockOpt = AdaptHostImport<&net::SetSockOpt>;
inline constexpr HostFunctionType& GuestGetSockOpt = AdaptHostImport<&net::GetSockOpt>;
inline constexpr HostFunctionType& GuestFcntl = AdaptHostImport<&net::Fcntl>;
inline constexpr HostFunctionType& GuestRecv = AdaptHostImport<&net::Recv>;
inline constexpr HostFunctionType& GuestSend = AdaptHostImport<&net::Send>;
inline constexpr HostFunctionType& GuestSelect = AdaptHostImport<&net::Select>;
inline constexpr HostFunctionType& GuestShutdown = AdaptHostImport<&net::Shutdown>;
inline constexpr HostFunctionType& GuestClose = AdaptHostImport<&net::Close>;

}  // namespace emu2
