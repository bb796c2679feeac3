#include "tolvis/links/serial_link.h"

#include <algorithm>

#include "protocol/identity.h"

namespace tolvis::links {

using Clock = std::chrono::steady_clock;

namespace {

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
      if (preambles_ >= protocol::min_preambles && known_delimiter(byte.value)) {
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
      if (reply.command == 0)
        preambles_ = std::clamp<std::size_t>(protocol::decode_identity(reply.data).request_preambles,
                                             protocol::min_preambles, protocol::max_preambles);
    } catch (const protocol::FrameError&) {
      // The session judges the frame.
    } catch (const protocol::IdentityError&) {
      // Likewise: no identity, no preamble count.
    }
    return answer;
  }
  throw LinkError("serial port " + port_.path() + ": " + damage + " (" +
                  std::to_string(1 + std::max(0, options_.damaged_retries)) + " tries)");
}

// --- the slave

SerialServer::SerialServer(std::string path, std::shared_ptr<protocol::Transport> device, SerialOptions options,
                           std::function<void(const std::string&)> log)
    : port_(std::move(path), options.rts_keying), device_(std::move(device)), options_(options), log_(std::move(log)) {}

void SerialServer::stop() { stopping_ = true; }

void SerialServer::run() {
  FrameCollector collector;
  auto log = [this](const std::string& text) {
    if (log_) log_(text);
  };
  while (!stopping_) {
    // Between requests the wait is cut into slices, so that stop() is seen
    // within one.
    const auto wait = collector.in_frame() ? options_.character_gap : stop_check;
    const auto bytes = port_.receive(wait);
    if (stopping_) break;
    if (bytes.empty() && !collector.in_frame()) continue;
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
