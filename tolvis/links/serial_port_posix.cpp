// The serial port on POSIX systems: a terminal device set raw through
// termios, parity and framing errors marked by the line discipline.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tolvis/links/serial_link.h"

namespace tolvis::links {

using Clock = std::chrono::steady_clock;

namespace {

std::string system_error() { return std::strerror(errno); }

// A Unix 98 pseudo-terminal's slave side (majors 136 to 143).
bool is_pseudo_terminal(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? std::chrono::milliseconds(0) : left;
}

}  // namespace

// --- the port

SerialPort::SerialPort(std::string path, bool rts_keying) : path_(std::move(path)), rts_keying_(rts_keying) {
  handle_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (handle_ < 0) throw LinkError("cannot open the serial port " + path_ + ": " + system_error());
  if (!::isatty(handle_)) fail("is no serial port");
  if (::flock(handle_, LOCK_EX | LOCK_NB) != 0) fail("is in use by another program");
  termios tio{};
  if (::tcgetattr(handle_, &tio) != 0) fail("cannot read its settings: " + system_error());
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
  if (::tcsetattr(handle_, TCSANOW, &tio) != 0) {
    // A pseudo-terminal carries no parity, and some kernels refuse to be
    // asked for it once it has been dropped.
    const bool pseudo_terminal = errno == EINVAL && is_pseudo_terminal(handle_);
    tio.c_cflag &= ~static_cast<tcflag_t>(PARENB);
    if (!pseudo_terminal || ::tcsetattr(handle_, TCSANOW, &tio) != 0)
      fail("cannot set 1200 bit/s, 8 data bits, odd parity: " + system_error());
  }
  ::tcflush(handle_, TCIOFLUSH);
  if (rts_keying_) {
    int rts = TIOCM_RTS;
    // Unkeyed until there is something to send. A port without modem lines
    // (a pseudo-terminal) has no RTS to key.
    if (::ioctl(handle_, TIOCMBIC, &rts) != 0) modem_lines_ = false;
  }
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (handle_ < 0) return;
  ::close(handle_);
  handle_ = -1;
}

void SerialPort::fail(const std::string& what) {
  close();
  throw LinkError("serial port " + path_ + ": " + what);
}

void SerialPort::send(const protocol::Bytes& bytes) {
  if (handle_ < 0) throw LinkError("serial port " + path_ + ": closed after an earlier failure");
  int rts = TIOCM_RTS;
  const bool key = rts_keying_ && modem_lines_;
  if (key && ::ioctl(handle_, TIOCMBIS, &rts) != 0) fail("cannot key the modem (RTS): " + system_error());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto n = ::write(handle_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{static_cast<int>(handle_), POLLOUT, 0};
      // Five times the wire time of the frame, at least a second.
      const int wait_ms = static_cast<int>(std::max(1000.0, protocol::wire_seconds(bytes.size()) * 5000.0));
      if (::poll(&p, 1, wait_ms) <= 0) fail("cannot send: the port takes no bytes");
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) fail("the port is gone");
      continue;
    }
    fail("cannot send: " + system_error());
  }
  ::tcdrain(handle_);
  if (key) ::ioctl(handle_, TIOCMBIC, &rts);
}

std::vector<LineByte> SerialPort::receive(std::chrono::milliseconds timeout) {
  if (handle_ < 0) throw LinkError("serial port " + path_ + ": closed after an earlier failure");
  const int fd = static_cast<int>(handle_);
  pollfd p{fd, POLLIN, 0};
  int ready = 0;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ready = ::poll(&p, 1, static_cast<int>(left_until(deadline).count()));
    if (ready >= 0 || errno != EINTR) break;
  }
  if (ready < 0) fail("cannot wait for bytes: " + system_error());
  if (ready == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) return {};
  std::uint8_t buffer[256];
  const auto n = ::read(handle_, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return {};
  if (n < 0) fail("the port is gone: " + system_error());
  if (n == 0) fail("the port is gone (hung up)");
  std::vector<LineByte> out;
  for (std::ptrdiff_t i = 0; i < n; ++i)
    if (const auto b = marks_.feed(buffer[i])) out.push_back(*b);
  return out;
}

}  // namespace tolvis::links
