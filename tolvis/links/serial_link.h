// HART over a serial line: a Bell 202 modem on a serial port (1200 bit/s,
// 8 data bits, odd parity, 1 stop bit).
//
// The port is set raw with parity checking, and bytes received with a
// parity or framing error are marked by the line discipline (0xFF 0x00 X;
// a true 0xFF arrives doubled), so that a damaged frame is known as such.
// Half-duplex modems are keyed for sending through RTS; modems that key
// themselves get no RTS changes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/transport.h"
#include "tolvis/links/link_error.h"

namespace tolvis::links {

// The time of `characters` characters on the line (11 bits each at 1200 bit/s).
constexpr std::chrono::milliseconds character_time(int characters) {
  return std::chrono::milliseconds((characters * 11 * 1000 + 1199) / 1200);
}

// How long a primary master waits for the device's answer by default: the
// device must begin within its slave time-out (28 characters) after the
// request; a modem's carrier turn-around and a USB adapter's buffering come
// on top.
inline constexpr std::chrono::milliseconds default_serial_reply_timeout =
    character_time(28) + std::chrono::milliseconds(250);

struct SerialOptions {
  bool rts_keying = true;  // key RTS while sending; off for modems that key themselves
  // Data-link timing of a primary master.
  std::chrono::milliseconds reply_timeout = default_serial_reply_timeout;
  // The longest pause between two characters of one frame.
  std::chrono::milliseconds character_gap = character_time(2) + std::chrono::milliseconds(50);
  // The line must be quiet this long before a primary master sends (its
  // RT2: 8 characters), and it waits at most `busy_timeout` for that.
  std::chrono::milliseconds quiet_time = character_time(8);
  std::chrono::milliseconds busy_timeout{2000};
  // Further tries of a request whose answer came damaged (parity, framing).
  int damaged_retries = 2;
  // Preambles of a request until the device tells its own (command 0).
  std::size_t initial_preambles = protocol::default_preambles;
};

// One byte from the line, with whether it came with a parity or framing
// error.
struct LineByte {
  std::uint8_t value = 0;
  bool damaged = false;
};

// Undoes the line discipline's marking: 0xFF 0xFF is a 0xFF, 0xFF 0x00 X is
// X received with a parity or framing error (and 0xFF 0x00 0x00 also a
// break).
class MarkDecoder {
 public:
  std::optional<LineByte> feed(std::uint8_t byte);

 private:
  int marks_ = 0;  // 0xFF and 0x00 of a mark seen so far
};

// Finds HART frames in the bytes of the line: at least two preambles, a
// known delimiter, the address, command, byte count, data and check byte.
// Bytes before a frame's start are noise and skipped.
class FrameCollector {
 public:
  // True when a frame is complete; `frame()` then holds it, with two
  // preambles, and whether a byte of it came damaged.
  bool feed(const LineByte& byte);
  bool in_frame() const { return state_ != State::hunting || preambles_ > 0; }
  const protocol::Bytes& frame() const { return frame_; }
  bool damaged() const { return damaged_; }
  void reset();

 private:
  enum class State { hunting, header, data };
  State state_ = State::hunting;
  std::size_t preambles_ = 0;
  std::size_t expected_ = 0;  // bytes from the delimiter to the check byte, once known
  protocol::Bytes frame_;
  bool damaged_ = false;
};

// A serial port set up for HART; the port is released when it closes or
// when it fails.
class SerialPort {
 public:
  // Throws LinkError naming the path when it cannot be opened or set up.
  SerialPort(std::string path, bool rts_keying);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  const std::string& path() const { return path_; }
  bool is_open() const { return handle_ != -1; }
  // Keys the modem (RTS), writes, waits until the bytes are out, unkeys.
  void send(const protocol::Bytes& bytes);
  // The bytes that arrive before `timeout`, at least one unless none came.
  // Throws LinkError when the port is gone (and closes it).
  std::vector<LineByte> receive(std::chrono::milliseconds timeout);
  void close();

 private:
  [[noreturn]] void fail(const std::string& what);
  std::string path_;
  bool rts_keying_;
  bool modem_lines_ = true;    // false on ports without them (pseudo-terminals)
  std::intptr_t handle_ = -1;  // the descriptor, or the Windows handle
  MarkDecoder marks_;
};

// The host's side: a primary master on the line.
class SerialClient final : public protocol::Transport {
 public:
  SerialClient(std::string path, SerialOptions options = {});
  // Sends the request once the line is quiet and returns the answer's
  // frame; empty when none came. Throws LinkError when the port fails, or
  // when the answer came damaged in every try.
  protocol::Bytes transact(const protocol::Bytes& request) override;
  std::size_t preambles() const { return preambles_; }

 private:
  SerialPort port_;
  SerialOptions options_;
  std::size_t preambles_;
};

// The device's side: serves a device (e.g. the simulated transmitter) as a
// slave on the line. Requests that come damaged are not answered, as a
// device does; they are logged.
class SerialServer {
 public:
  SerialServer(std::string path, std::shared_ptr<protocol::Transport> device, SerialOptions options = {},
               std::function<void(const std::string&)> log = {});
  // Serves until stop(); throws LinkError when the port fails.
  void run();
  void stop();  // from any thread

 private:
  SerialPort port_;
  std::shared_ptr<protocol::Transport> device_;
  SerialOptions options_;
  std::function<void(const std::string&)> log_;
  static constexpr std::chrono::milliseconds stop_check{100};
  std::atomic<bool> stopping_{false};
};

}  // namespace tolvis::links
