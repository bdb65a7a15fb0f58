// Socket: the engine's TCP client endpoint for the game-server connection, behind the platform.
//
// A socket owns one stream connection and a wake-up pair, through which another thread makes a
// wait return (wakeUp). It knows nothing of messages: every event is reported to one
// IConnectionListener. It starts no thread: its owner runs the network thread and calls
// connect, poll, read, write and close from it; wakeUp is callable from any thread.
//
// Every wait (connect, read, write, poll) watches the wake-up pair as well, so a thread that
// sets the owner's cancel check and calls wakeUp never waits for a system time-out: connect is
// non-blocking with its own time-out, and a half-received body does not block a disconnect.
// A wake-up seen while reading or writing is remembered and reported by the next poll; a wait
// that begins while such a wake-up is remembered and the cancel check answers true gives up at
// once (the cancel's wake-up may have been drained along with stream data).
#pragma once

#include <cstdint>
#include <functional>

namespace ostrel {

class Socket;

class IConnectionListener {
 public:
  virtual ~IConnectionListener() = default;
  // Right after a connection is established.
  virtual void onConnected(Socket& socket) = 0;
  // Once when an open socket is closed (by close or an error).
  virtual void onDisconnected(Socket& socket) = 0;
  // From poll, after the wake-up pair was readable and has been drained.
  virtual void onWakeUp(Socket& socket) = 0;
  // From poll, when the stream socket is readable.
  virtual void onReceive(Socket& socket) = 0;
  // From connect, when no address of the host could be connected.
  virtual void onConnectFailed(Socket& socket) = 0;
};

class Socket {
 public:
  virtual ~Socket() = default;

  // Receiver of the events; not owned; may be null.
  virtual void setListener(IConnectionListener* listener) = 0;
  // Checked whenever a wait is woken up: when it answers true, the wait gives up (a connect
  // fails, a read or write fails and closes the socket). Set before the network thread starts.
  virtual void setCancelCheck(std::function<bool()> cancelled) = 0;
  // Milliseconds a connect attempt may take per address before it counts as failed.
  virtual void setConnectTimeout(int32_t milliseconds) = 0;

  // Makes a fresh wake-up pair (closing the previous one). False when it could not be made.
  // Called on the owner's thread while no network thread runs.
  virtual bool start() = 0;
  // Closes any open connection, resolves host and port, and connects to the first address
  // that accepts; reports onConnected or onConnectFailed.
  virtual void connect(const char* host, const char* port) = 0;
  // True from a successful connect until the socket is closed. Any thread.
  virtual bool isOpen() const = 0;
  // Reads exactly n bytes, looping over short reads; true only when all n arrived. A peer
  // close, an error or a cancel closes the socket and gives false. `received` (when given)
  // gets the number of bytes that did arrive, all n or fewer.
  virtual bool read(uint8_t* buffer, int32_t n, int32_t* received = nullptr) = 0;
  // Sends all n bytes; false (and the socket closed) when the connection ended on the way.
  virtual bool write(const uint8_t* buffer, int32_t n) = 0;
  // Waits for readability of the socket (when open) or of the wake-up pair, at most
  // timeoutMs milliseconds (negative: no limit), and dispatches onReceive, then onWakeUp.
  // True when something was ready.
  virtual bool poll(int32_t timeoutMs) = 0;
  // Makes a running wait return. Any thread.
  virtual void wakeUp() = 0;
  // Closes the connection; onDisconnected when it was open. The wake-up pair stays.
  virtual void close() = 0;
};

}  // namespace ostrel
