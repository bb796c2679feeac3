#include "tolvis/links/serial_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvis::links {

using Clock = std::chrono::steady_clock;

namespace {

std::string system_error() { return std::strerror(errno); }

// A Unix 98 pseudo-terminal's slave side (majors 136 to 143).
bool is_pseudo_terminal(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

bool known_delimiter(std::uint8_t d) {
  const auto kind = d & 0x07;
  return (d & 0x78) == 0 && (kind == 1 || kind == 2 || kind == 6);
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? std::chrono::milliseconds(0) : left;
}

// The request with `preambles` preambles in front, whatever it came with.
protocol::Bytes with_preambles(const protocol::Bytes& frame, std::size_t preambles) {
  std::size_t start = 0;
  while (start < frame.size() && frame[start] == 0xFF) ++start;
  protocol::Bytes out(preambles, 0xFF);
  out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(start), frame.end());
  return out;
}

}  // namespace

// --- bytes and frames from the line

std::optional<LineByte> MarkDecoder::feed(std::uint8_t byte) {
  switch (marks_) {
    case 0:
      if (byte == 0xFF) {
        marks_ = 1;
        return std::nullopt;
      }
      return LineByte{byte, false};
    case 1:
      if (byte == 0x00) {
        marks_ = 2;
        return std::nullopt;
      }
      marks_ = 0;
      // 0xFF 0xFF is a true 0xFF; anything else after 0xFF is no marking
      // the line discipline makes.
      return LineByte{byte, byte != 0xFF};
    default: marks_ = 0; return LineByte{byte, true};
  }
}

void FrameCollector::reset() {
  state_ = State::hunting;
  preambles_ = 0;
  expected_ = 0;
  frame_.clear();
  damaged_ = false;
}

bool FrameCollector::feed(const LineByte& byte) {
  switch (state_) {
    case State::hunting:
      if (byte.value == 0xFF && !byte.damaged) {
        ++preambles_;
        return false;
      }
      if (preambles_ >= 2 && known_delimiter(byte.value)) {
        frame_ = {0xFF, 0xFF, byte.value};
        damaged_ = byte.damaged;
        // Delimiter, address, command and byte count.
        expected_ = 1 + ((byte.value & 0x80) ? 5 : 1) + 2;
        state_ = State::header;
      } else {
        preambles_ = 0;
      }
      return false;
    case State::header:
      frame_.push_back(byte.value);
      damaged_ = damaged_ || byte.damaged;
      if (frame_.size() == 2 + expected_) {
        expected_ += static_cast<std::size_t>(byte.value) + 1;  // data and check byte
        state_ = State::data;
      }
      return false;
    case State::data:
      frame_.push_back(byte.value);
      damaged_ = damaged_ || byte.damaged;
      return frame_.size() == 2 + expected_;
  }
  return false;
}

// --- the port

SerialPort::SerialPort(std::string path, bool rts_keying) : path_(std::move(path)), rts_keying_(rts_keying) {
  fd_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw LinkError("cannot open the serial port " + path_ + ": " + system_error());
  if (!::isatty(fd_)) fail("is no serial port");
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail("is in use by another program");
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) fail("cannot read its settings: " + system_error());
  ::cfmakeraw(&tio);
  // 8 data bits, odd parity, 1 stop bit; parity checked, errors marked.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | PARENB | PARODD | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNPAR | ISTRIP | IGNBRK | BRKINT | IXON | IXOFF);
  tio.c_iflag |= INPCK | PARMRK;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, B1200);
  ::cfsetospeed(&tio, B1200);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) {
    // A pseudo-terminal carries no parity, and some kernels refuse to be
    // asked for it once it has been dropped.
    const bool pseudo_terminal = errno == EINVAL && is_pseudo_terminal(fd_);
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB);
    if (!pseudo_terminal || ::tcsetattr(fd_, TCSANOW, &tio) != 0)
      fail("cannot set 1200 bit/s, 8 data bits, odd parity: " + system_error());
  }
  ::tcflush(fd_, TCIOFLUSH);
  if (rts_keying_) {
    int rts = TIOCM_RTS;
    // Unkeyed until there is something to send. A port without modem lines
    // (a pseudo-terminal) has no RTS to key.
    if (::ioctl(fd_, TIOCMBIC, &rts) != 0) modem_lines_ = false;
  }
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void SerialPort::fail(const std::string& what) {
  close();
  throw LinkError("serial port " + path_ + ": " + what);
}

void SerialPort::send(const protocol::Bytes& bytes) {
  if (fd_ < 0) throw LinkError("serial port " + path_ + ": closed after an earlier failure");
  int rts = TIOCM_RTS;
  const bool key = rts_keying_ && modem_lines_;
  if (key && ::ioctl(fd_, TIOCMBIS, &rts) != 0) fail("cannot key the modem (RTS): " + system_error());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      // Five times the wire time of the frame, at least a second.
      const int wait_ms = static_cast<int>(std::max(1000.0, protocol::wire_seconds(bytes.size()) * 5000.0));
      if (::poll(&p, 1, wait_ms) <= 0) fail("cannot send: the port takes no bytes");
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) fail("the port is gone");
      continue;
    }
    fail("cannot send: " + system_error());
  }
  ::tcdrain(fd_);
  if (key) ::ioctl(fd_, TIOCMBIC, &rts);
}

std::vector<LineByte> SerialPort::receive(std::chrono::milliseconds timeout, int wake) {
  if (fd_ < 0) throw LinkError("serial port " + path_ + ": closed after an earlier failure");
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
  int ready = 0;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ready = ::poll(p, wake >= 0 ? 2 : 1, static_cast<int>(left_until(deadline).count()));
    if (ready >= 0 || errno != EINTR) break;
  }
  if (ready < 0) fail("cannot wait for bytes: " + system_error());
  if (ready == 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return {};
  std::uint8_t buffer[256];
  const auto n = ::read(fd_, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return {};
  if (n < 0) fail("the port is gone: " + system_error());
  if (n == 0) fail("the port is gone (hung up)");
  std::vector<LineByte> out;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    if (const auto b = marks_.feed(buffer[i])) out.push_back(*b);
  return out;
}

// --- the master

SerialClient::SerialClient(std::string path, SerialOptions options)
    : port_(std::move(path), options.rts_keying), options_(options), preambles_(options.initial_preambles) {}

protocol::Bytes SerialClient::transact(const protocol::Bytes& request) {
  const auto frame = with_preambles(request, preambles_);
  std::string damage;
  for (int attempt = 0; attempt <= std::max(0, options_.damaged_retries); ++attempt) {
    // The line must be quiet first: another master's exchange or a burst
    // message may be under way.
    const auto busy_until = Clock::now() + options_.busy_timeout;
    while (!port_.receive(options_.quiet_time).empty())
      if (Clock::now() > busy_until)
        throw LinkError("serial port " + port_.path() + ": the line stays busy; no quiet moment to send");
    port_.send(frame);
    FrameCollector collector;
    const auto deadline = Clock::now() + options_.reply_timeout;
    bool damaged = false;
    bool answered = false;
    protocol::Bytes answer;
    while (!answered && !damaged) {
      const auto wait = collector.in_frame() ? options_.character_gap : left_until(deadline);
      const auto bytes = port_.receive(wait);
      if (bytes.empty()) {
        if (!collector.in_frame()) return {};  // silence
        damage = "the answer broke off";
        damaged = true;
        break;
      }
      for (const auto& b : bytes) {
        if (!collector.feed(b)) continue;
        const auto kind = collector.frame()[2] & 0x07;
        // Our own request echoed by the modem, or a burst message: not the
        // answer.
        if (kind != static_cast<int>(protocol::FrameKind::response)) {
          collector.reset();
          continue;
        }
        if (collector.damaged()) {
          damage = "a parity or framing error in the answer";
          damaged = true;
        } else {
          answer = collector.frame();
          answered = true;
        }
        break;
      }
      if (!answered && !damaged && !collector.in_frame() && left_until(deadline).count() == 0) return {};
    }
    if (!answered) continue;
    // Command 0 tells how many preambles the device needs.
    try {
      const auto reply = protocol::decode_frame(answer);
      if (reply.command == 0 && reply.data.size() >= 6 && !(reply.data[0] & protocol::comm_error::flag))
        preambles_ = std::clamp<std::size_t>(reply.data[5], 2, 20);
    } catch (const protocol::FrameError&) {
      // The session judges the frame.
    }
    return answer;
  }
  throw LinkError("serial port " + port_.path() + ": " + damage + " (" +
                  std::to_string(1 + std::max(0, options_.damaged_retries)) + " tries)");
}

// --- the slave

SerialServer::SerialServer(std::string path, std::shared_ptr<tolvis::session::Transport> device, SerialOptions options,
                           std::function<void(const std::string&)> log)
    : port_(std::move(path), options.rts_keying), device_(std::move(device)), options_(options), log_(std::move(log)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw LinkError("cannot make a pipe: " + system_error());
}

SerialServer::~SerialServer() {
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void SerialServer::stop() {
  stopping_ = true;
  const std::uint8_t byte = 1;
  [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
}

void SerialServer::run() {
  FrameCollector collector;
  auto log = [this](const std::string& text) {
    if (log_) log_(text);
  };
  while (!stopping_) {
    const auto wait = collector.in_frame() ? options_.character_gap : std::chrono::milliseconds(60'000);
    const auto bytes = port_.receive(wait, wake_[0]);
    if (stopping_) break;
    if (bytes.empty()) {
      if (collector.in_frame()) log("a request broke off: not answered");
      collector.reset();
      continue;
    }
    for (const auto& b : bytes) {
      if (!collector.feed(b)) continue;
      const auto request = collector.frame();
      const bool damaged = collector.damaged();
      const auto kind = request[2] & 0x07;
      collector.reset();
      if (damaged) {
        log("a request with a parity or framing error: not answered");
        continue;
      }
      if (kind != static_cast<int>(protocol::FrameKind::request)) continue;
      protocol::Bytes reply;
      try {
        reply = device_->transact(request);
      } catch (const std::exception& e) {
        log(std::string("the device failed: ") + e.what());
        continue;
      }
      if (!reply.empty()) port_.send(reply);
    }
  }
}

}  // namespace tolvis::links
