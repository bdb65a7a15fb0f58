// A 64 KiB exchange on a loopback TCP connection: the client sends 64 KiB, the peer reads it
// all and sends 64 KiB back, which the client reads. "sockets/guest" is the client going
// through the guest socket imports (descriptor table, flag translation, guest memory buffers);
// "sockets/baseline" is the same client on the host socket directly.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/scoped_boot.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/cpu_state.h"
#include "runtime/core/runtime/emulator.h"
#include "runtime/core/runtime/network/guest_sockets.h"

namespace {

// Each direction carries kBytes per iteration, so the byte counters below report 2 * kBytes, which
// is 128 KiB per iteration.
constexpr uint32_t kBytes = 64 * 1024;

// The exchange runs on one thread: the client sends all kBytes before anyone reads, so the 1 MiB
// kernel buffers must hold the whole message in flight. TCP_NODELAY sends the last partial segment
// at once instead of holding it back.
void SetBuffers(int fd) {
  const int size = 1 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A listening loopback socket and its address.
struct Listener {
  // The socket is created by the member initializer, so it exists before the constructor body
  // binds it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  Listener() {
    address.sin_family = AF_INET;
    // The port is left at 0, so bind picks a free one; getsockname then writes the chosen port
    // back into address for clients to connect to.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    socklen_t n = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &n);
  }
  ~Listener() { ::close(fd); }
  // This is only called after a client has connected, so the pending connection already sits in
  // the backlog and accept returns at once. The accepted socket gets the same buffer sizes as the
  // client.
  int Accept() {
    const int c = ::accept(fd, nullptr, nullptr);
    SetBuffers(c);
    return c;
  }
};

// The peer's half of one exchange: read everything, send it back.
void PeerEcho(int peer, std::vector<char>& buffer) {
  // The loop reads until all kBytes have arrived, because recv may return less. On an error or a
  // closed connection (n <= 0) it returns early and leaves the exchange short.
  for (size_t got = 0; got < kBytes;) {
    const ssize_t n = ::recv(peer, buffer.data() + got, kBytes - got, 0);
    if (n <= 0) return;
    got += static_cast<size_t>(n);
  }
  // The bytes just received are sent straight back. MSG_NOSIGNAL makes a closed peer return an
  // error instead of raising SIGPIPE.
  for (size_t sent = 0; sent < kBytes;) {
    const ssize_t n = ::send(peer, buffer.data() + sent, kBytes - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void SocketsBaseline(benchmark::State& state) {
  Listener listener;
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  SetBuffers(client);
  ::connect(client, reinterpret_cast<sockaddr*>(&listener.address), sizeof listener.address);
  const int peer = listener.Accept();
  std::vector<char> data(kBytes, 'x');
  std::vector<char> peer_buffer(kBytes);
  for (auto _ : state) {
    // This loop advances by however many bytes each send call accepted.
    for (size_t sent = 0; sent < kBytes;)
      sent += static_cast<size_t>(::send(client, data.data() + sent, kBytes - sent, MSG_NOSIGNAL));
    PeerEcho(peer, peer_buffer);
    for (size_t got = 0; got < kBytes;)
      got += static_cast<size_t>(::recv(client, data.data() + got, kBytes - got, 0));
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t{2} * kBytes * state.iterations());
  ::close(peer);
  ::close(client);
}
BENCHMARK(SocketsBaseline)->Name("sockets/baseline");

void SocketsGuest(benchmark::State& state) {
  emu2::Emulator emulator{emu2::EmulatorConfig{}};
  bench::ScopedBoot boot(emulator);
  armv7re::CpuState cpu{};
  cpu.mem = emulator.mem();
  // r13 holds the guest stack pointer. The imports are called directly as host functions, with no
  // guest code running in between.
  cpu.r[13] = 0x05F00000;
  // The helper packs the four 32-bit arguments into two register pairs, (a, b) and (c, d), and
  // returns the low 32 bits as a signed result, such as a guest descriptor or a byte count.
  const auto call = [&](armv7re::HostFunction fn, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return static_cast<int32_t>(armv7re::Lo(fn(armv7re::Pack(a, b), armv7re::Pack(c, d), &cpu)));
  };

  Listener listener;
  const auto client = static_cast<uint32_t>(call(emu2::GuestSocket, 2, 1, 6, 0));
  // HostFd maps the guest descriptor to its host socket, so the guest client gets the same buffer
  // sizes and TCP_NODELAY as the baseline.
  SetBuffers(emulator.sockets().HostFd(client));
  // The guest's sockaddr_in: length byte, family byte, port, address.
  const uint32_t address = emulator.heap().Allocate(16);
  std::memset(cpu.mem + address, 0, 16);
  cpu.mem[address] = 16;
  cpu.mem[address + 1] = 2;
  // The port and address are copied from the host's bound address, already in network byte order,
  // so no conversion is needed.
  std::memcpy(cpu.mem + address + 2, &listener.address.sin_port, 2);
  std::memcpy(cpu.mem + address + 4, &listener.address.sin_addr, 4);
  call(emu2::GuestConnect, client, address, 16, 0);
  const int peer = listener.Accept();

  // The guest imports take guest addresses, so the payload lives in the emulator's heap and each
  // call passes data + offset, not a host pointer.
  const uint32_t data = emulator.heap().Allocate(kBytes);
  std::memset(cpu.mem + data, 'x', kBytes);
  std::vector<char> peer_buffer(kBytes);
  for (auto _ : state) {
    for (uint32_t sent = 0; sent < kBytes;)
      sent += static_cast<uint32_t>(call(emu2::GuestSend, client, data + sent, kBytes - sent, 0));
    PeerEcho(peer, peer_buffer);
    for (uint32_t got = 0; got < kBytes;)
      got += static_cast<uint32_t>(call(emu2::GuestRecv, client, data + got, kBytes - got, 0));
    benchmark::DoNotOptimize(cpu.mem + data);
  }
  state.SetBytesProcessed(int64_t{2} * kBytes * state.iterations());
  ::close(peer);
  // Closing through the guest import releases the client's entry in the guest descriptor table.
  // The peer is a host socket and is closed directly.
  call(emu2::GuestClose, client, 0, 0, 0);
}
BENCHMARK(SocketsGuest)->Name("sockets/guest");

}  // namespace
