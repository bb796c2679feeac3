// Real links on this machine for the tests: the simulated transmitter
// behind a HART-IP server on an ephemeral port of 127.0.0.1, plain sockets
// that play a misbehaving server or client, and pseudo-terminal pairs that
// stand in for a serial line with two modems.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "protocol/frame.h"
#include "protocol/hart_ip.h"
#include "sim/in_process_transport.h"
#include "sim/transmitter.h"
#include "tolvis/links/hart_ip_client.h"
#include "tolvis/links/hart_ip_server.h"

namespace links_test {

using namespace std::chrono_literals;
namespace hip = protocol::hart_ip;

// The simulated transmitter served over HART-IP, on a thread of its own.
class ServedSimulator {
 public:
  explicit ServedSimulator(tolvis::links::HartIpServerOptions options = {}, std::uint16_t port = 0) {
    options.port = port;
    if (!options.log)
      options.log = [this](const std::string& line) {
        {
          std::lock_guard lock(mutex_);
          log_.push_back(line);
        }
        logged_.notify_all();
      };
    server_ = std::make_unique<tolvis::links::HartIpServer>(sim::in_process_transport(device), options);
    thread_ = std::thread([this] { server_->run(); });
  }
  ~ServedSimulator() { stop(); }
  void stop() {
    if (!server_) return;
    server_->stop();
    thread_.join();
    server_.reset();
  }
  std::uint16_t port() const { return server_->port(); }
  tolvis::links::HartIpServer& server() { return *server_; }
  std::vector<std::string> log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // Whether a line of the log holds `text` within `bound`: waits on the log,
  // not on the clock, and no longer than the bound.
  bool wait_for_log(const std::string& text, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return logged_.wait_for(lock, bound, [&] {
      for (const auto& line : log_)
        if (line.find(text) != std::string::npos) return true;
      return false;
    });
  }

  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });

 private:
  std::unique_ptr<tolvis::links::HartIpServer> server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable logged_;
  std::vector<std::string> log_;
};

// Bytes from hex pairs, blanks between them allowed: "01 00 0D".
inline protocol::Bytes hex(std::string_view text) {
  protocol::Bytes out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline tolvis::links::HartIpClientOptions client_options(std::uint16_t port, bool tcp) {
  tolvis::links::HartIpClientOptions o;
  o.port = port;
  o.tcp = tcp;
  // Generous: a loaded machine answers late, and nothing waits for these
  // when the answer comes.
  o.reply_timeout = 5s;
  o.connect_timeout = 5s;
  return o;
}

// The request frame of command 0 at polling address 0, and a check of the
// answer.
inline protocol::Bytes identify_request(std::uint8_t address = 0) {
  return protocol::encode_frame({protocol::FrameKind::request, protocol::Address::polling(address), 0, {}});
}
inline bool identifies_transmitter(const protocol::Bytes& answer) {
  if (answer.empty()) return false;
  const auto frame = protocol::decode_frame(answer, 0);  // HART-IP carries no preambles
  return frame.command == 0 && frame.data.size() >= 14 && frame.data[3] == 17 && frame.data[4] == 14;
}

// A plain socket on 127.0.0.1 (or another loopback address, `host`, as a
// client elsewhere on the network would come from another address).
class Socket {
 public:
  Socket(int type, std::uint16_t port = 0, std::uint32_t host = INADDR_LOOPBACK) : fd_(::socket(AF_INET, type, 0)) {
    if (fd_ < 0) throw std::runtime_error("no socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(host);
    a.sin_port = htons(port);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot bind");
  }
  ~Socket() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd() const { return fd_; }
  std::uint16_t port() const {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    return ntohs(a.sin_port);
  }
  void connect_to(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("cannot connect");
  }
  void send(const protocol::Bytes& bytes) {
    if (::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot send");
  }
  // What comes within `timeout`; empty for nothing (or, on TCP, the end).
  protocol::Bytes receive(std::chrono::milliseconds timeout = 5s) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return {};
    protocol::Bytes buffer(65536);
    const auto n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return buffer;
  }

 private:
  int fd_;
};

// A UDP server played by the test: `answer` gets each datagram and returns
// the datagrams to send back.
class ScriptedUdpServer {
 public:
  using Script = std::function<std::vector<protocol::Bytes>(const hip::Message& request)>;
  explicit ScriptedUdpServer(Script script) : socket_(SOCK_DGRAM), script_(std::move(script)) {
    thread_ = std::thread([this] {
      while (!stopping_) {
        pollfd p{socket_.fd(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        protocol::Bytes buffer(2048);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const auto n =
            ::recvfrom(socket_.fd(), buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) continue;
        buffer.resize(static_cast<std::size_t>(n));
        for (const auto& out : script_(hip::decode_message(buffer)))
          ::sendto(socket_.fd(), out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
      }
    });
  }
  ~ScriptedUdpServer() {
    stopping_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return socket_.port(); }

  // A response to `request` with the given changes.
  static protocol::Bytes respond(const hip::Message& request, protocol::Bytes body, std::uint8_t type = 1,
                                 std::optional<std::uint16_t> sequence = {}) {
    hip::Message m;
    m.header.type = type;
    m.header.id = request.header.id;
    m.header.sequence = sequence.value_or(request.header.sequence);
    m.body = std::move(body);
    return hip::encode_message(m);
  }

 private:
  Socket socket_;
  Script script_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Two pseudo-terminals joined as two modems on one line would join them:
// what one side writes the other reads. `a()` and `b()` are the paths that
// the programs open; cut_b() makes b's port vanish. A machine without
// pseudo-terminals (a container or chroot without /dev/pts) leaves the line
// unavailable, and its tests are skipped.
class PtyLine {
 public:
  PtyLine() {
    if (!open_pair(master_a_, path_a_) || !open_pair(master_b_, path_b_)) return;
    if (::pipe(wake_) != 0) throw std::runtime_error("no pipe");
    thread_ = std::thread([this] { relay(); });
  }
  bool available() const { return thread_.joinable(); }
  ~PtyLine() {
    stop_relay();
    for (int fd : {master_a_, master_b_, wake_[0], wake_[1], keep_a_, keep_b_})
      if (fd >= 0) ::close(fd);
  }
  const std::string& a() const { return path_a_; }
  const std::string& b() const { return path_b_; }
  // b's side disappears, as a USB adapter pulled out does.
  void cut_b() {
    stop_relay();
    ::close(master_b_);
    master_b_ = -1;
    ::close(keep_b_);
    keep_b_ = -1;
  }

 private:
  bool open_pair(int& master, std::string& path) {
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
      master = -1;
      return false;
    }
    path = name;
    // The slave stays open here so that the line does not hang up between
    // the programs' opening and closing it.
    (&master == &master_a_ ? keep_a_ : keep_b_) = slave;
    return true;
  }
  void stop_relay() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
    thread_.join();
  }
  void relay() {
    while (!stopping_) {
      pollfd p[3] = {{master_a_, POLLIN, 0}, {master_b_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 3, -1) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & POLLIN)) continue;
        std::uint8_t buffer[512];
        const auto n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n > 0) [[maybe_unused]]
          auto w = ::write(i == 0 ? master_b_ : master_a_, buffer, static_cast<size_t>(n));
      }
    }
  }
  int master_a_ = -1, master_b_ = -1, keep_a_ = -1, keep_b_ = -1;
  std::string path_a_, path_b_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace links_test
