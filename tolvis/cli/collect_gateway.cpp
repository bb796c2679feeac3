#include "tolvis/cli/collect_gateway.h"

#include <algorithm>
#include <cstdio>

#include "protocol/status.h"
#include "protocol/wire.h"
#include "tolvis/cli/device_option.h"
#include "tolvis/cli/model_items.h"
#include "tolvis/links/link_error.h"

namespace tolvis::cli::collect {

namespace {

constexpr std::uint8_t read_identity = 0;
constexpr std::uint8_t read_variables = 3;
constexpr std::uint8_t read_io_capabilities = 74;
constexpr std::uint8_t read_sub_device = 84;
constexpr std::uint8_t read_additional_status = 48;
constexpr std::chrono::seconds longest_back_off{60};

// Command 84's reply (after the status bytes): index 0-1, card 2, channel
// 3, manufacturer 4-5, expanded device type 6-7, device id 8-10, universal
// revision 11, long tag 12-43.
constexpr std::size_t sub_device_bytes = 44;

protocol::Frame request(const protocol::Address& address, std::uint8_t command, protocol::Bytes data = {}) {
  protocol::Frame frame;
  frame.address = address;
  frame.command = command;
  frame.data = std::move(data);
  return frame;
}

protocol::Address unique_address(std::uint16_t expanded_device_type, std::uint32_t device_id) {
  return protocol::Address::of_device(static_cast<std::uint8_t>(expanded_device_type >> 8),
                                      static_cast<std::uint8_t>(expanded_device_type & 0xFF), device_id);
}

protocol::Address address_of(const SubDevice& device) {
  return unique_address(device.expanded_device_type, device.device_id);
}

// The reply's data after the status bytes; BadReply when the device
// refused the command or sent too little.
protocol::Bytes reply_data(const protocol::Frame& reply, std::size_t least, const char* what) {
  const auto status = protocol::response_status(reply);
  if (status.communication_error || status.code != protocol::response_code::success || reply.data.size() < 2 + least)
    throw links::BadReply(std::string(what) + ": response code " + std::to_string(status.code) + ", " +
                          std::to_string(reply.data.size()) + " bytes");
  return protocol::Bytes(reply.data.begin() + 2, reply.data.end());
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

std::string GatewayPoint::topic_name() const { return host + "_" + std::to_string(port); }

GatewayPoint parse_gateway(const std::string& text) {
  DeviceSpec gateway;
  try {
    gateway = parse_device(text);
  } catch (const std::invalid_argument& e) {
    throw UserError("--gateway '" + text + "': " + e.what());
  }
  if (gateway.kind != DeviceSpec::Kind::hart_ip)
    throw UserError("--gateway '" + text +
                    "' is no HART-IP gateway: hart-ip://HOST[:PORT] or hart-ip+tcp://HOST[:PORT]");
  return GatewayPoint{text, gateway.host, gateway.port, gateway.tcp};
}

std::string SubDevice::unique_id() const {
  char text[16];
  std::snprintf(text, sizeof text, "%04x-%06x", expanded_device_type, static_cast<unsigned>(device_id & 0xFFFFFF));
  return text;
}

GatewayPoller::GatewayPoller(GatewayPoint point, std::function<std::shared_ptr<protocol::Transport>()> connect,
                             std::string prefix, WallClock now, std::shared_ptr<Descriptions> descriptions)
    : point_(std::move(point)),
      connect_(std::move(connect)),
      prefix_(std::move(prefix)),
      now_(std::move(now)),
      descriptions_(std::move(descriptions)) {}

std::string GatewayPoller::topic(const SubDevice& device, const char* leaf) const {
  return prefix_ + "/" + point_.topic_name() + "/" + device.unique_id() + "/" + leaf;
}

protocol::Frame GatewayPoller::exchange(const protocol::Frame& frame) {
  ++counters_.exchanges;
  return exchanger_->exchange(frame, point_.text);
}

void GatewayPoller::cycle(std::chrono::steady_clock::time_point now, Publisher& out) {
  ++counters_.cycles;
  if (!exchanger_) open(now);
  if (!exchanger_) return;
  try {
    for (auto& device : devices_) {
      if (!device.identity) identify(device, out);
      if (device.identity) poll(device, out);
    }
  } catch (const links::LinkError&) {
    link_lost(out);
    next_try_ = now + back_off_;
  }
}

// A failed connection or discovery is tried again after the back-off, which
// doubles up to a minute; a success sets it back to a second.
void GatewayPoller::open(std::chrono::steady_clock::time_point now) {
  if (now < next_try_) return;
  try {
    links::ExchangerOptions options;
    exchanger_ = std::make_unique<links::Exchanger>(connect_(), options);
    if (!discovered_) discover();
    back_off_ = std::chrono::seconds(1);
  } catch (const std::runtime_error&) {
    // No link, or a gateway that does not answer as an I/O system (LinkError,
    // IdentityError, FrameError): the same, tried again later.
    ++counters_.link_failures;
    exchanger_.reset();
    next_try_ = now + back_off_;
    back_off_ = std::min(back_off_ * 2, longest_back_off);
  }
}

// The gateway at polling address 0 first (its unique address), then its
// count of devices and each one's identity summary.
void GatewayPoller::discover() {
  const auto own = exchange(request(protocol::Address::polling(0), read_identity));
  const auto identity = protocol::decode_identity(own.data);
  gateway_address_ = identity.long_address();
  const auto capabilities = reply_data(exchange(request(*gateway_address_, read_io_capabilities)), 5, "command 74");
  const auto count = protocol::get_unsigned(std::span(capabilities).subspan(3, 2));
  std::vector<SubDevice> found;
  // Index 0 is the I/O system itself, counted in `count`.
  for (std::uint32_t index = 1; index < count; ++index) {
    protocol::Bytes which;
    protocol::put_unsigned(which, index, 2);
    const auto d =
        reply_data(exchange(request(*gateway_address_, read_sub_device, which)), sub_device_bytes, "command 84");
    SubDevice device;
    device.index = static_cast<std::uint16_t>(index);
    device.card = d[2];
    device.channel = d[3];
    device.expanded_device_type = static_cast<std::uint16_t>(protocol::get_unsigned(std::span(d).subspan(6, 2)));
    device.device_id = protocol::get_unsigned(std::span(d).subspan(8, 3));
    device.long_tag = trimmed(std::string(d.begin() + 12, d.begin() + 44));
    found.push_back(std::move(device));
  }
  devices_ = std::move(found);
  discovered_ = true;
}

template <class DecodeError, class Read>
bool GatewayPoller::answered(SubDevice& device, Publisher& out, Read&& read) {
  try {
    read();
    return true;
  } catch (const links::NoAnswer&) {
    ++counters_.no_answer;
  } catch (const links::BadReply&) {
  } catch (const DecodeError&) {
  }
  set_online(device, false, out);
  return false;
}

void GatewayPoller::identify(SubDevice& device, Publisher& out) {
  if (!answered<protocol::IdentityError>(device, out, [&] {
        device.identity = protocol::decode_identity(exchange(request(address_of(device), read_identity)).data);
      }))
    return;
  exchanger_->set_preambles(std::max<std::size_t>(device.identity->request_preambles, protocol::min_preambles));
  if (descriptions_) device.description = descriptions_->covering(*device.identity);
  out.publish({topic(device, "identity"), identity_json(point_, device), true});
}

void GatewayPoller::poll(SubDevice& device, Publisher& out) {
  protocol::UniversalReply reply;
  std::optional<std::string> additional;
  std::optional<protocol::Bytes> more_data;  // command 48's reply data, for the description
  const auto read = [&] {
    reply = protocol::decode_universal(read_variables, exchange(request(address_of(device), read_variables)).data);
    if (reply.device_status & protocol::device_status::more_status) {
      more_data = exchange(request(address_of(device), read_additional_status)).data;
      const auto more = protocol::decode_universal(read_additional_status, *more_data);
      // Its one value: the additional status bytes, whole, as hex.
      if (!more.values.empty()) additional = more.values.front().text;
    }
  };
  if (!answered<protocol::UniversalReplyError>(device, out, read)) return;
  set_online(device, true, out);
  const auto time = now_();
  device.values = values_json(reply, time, device.description.get());
  out.publish({topic(device, "values"), *device.values, true});
  // The status message when the status byte or the additional status
  // changed (and on the first read): not every cycle.
  if (device.status_byte != reply.device_status || device.additional_status != additional) {
    device.status_byte = reply.device_status;
    device.additional_status = additional;
    if (device.description) {
      const auto conditions = described_conditions(*device.description, reply.device_status, more_data);
      device.status = status_json(reply.device_status, additional, time, &conditions);
    } else {
      device.status = status_json(reply.device_status, additional, time);
    }
    out.publish({topic(device, "status"), *device.status, true});
  }
}

void GatewayPoller::set_online(SubDevice& device, bool online, Publisher& out) {
  if (device.online == online) return;
  device.online = online;
  out.publish({topic(device, "online"), online ? "online" : "offline", true});
}

// The link failed as a whole (not one device that did not answer): every
// device is offline until the gateway is back.
void GatewayPoller::link_lost(Publisher& out) {
  ++counters_.link_failures;
  exchanger_.reset();
  for (auto& device : devices_) set_online(device, false, out);
}

void GatewayPoller::release() {
  exchanger_.reset();
  // A failure from before (another member's session in the way, say) does
  // not hold up the gateway when it comes back.
  next_try_ = {};
  back_off_ = std::chrono::seconds(1);
  for (auto& device : devices_) {
    device.online.reset();
    device.status_byte.reset();
    device.additional_status.reset();
  }
}

void GatewayPoller::republish(Publisher& out) const {
  for (const auto& device : devices_) {
    if (device.identity) out.publish({topic(device, "identity"), identity_json(point_, device), true});
    if (device.values) out.publish({topic(device, "values"), *device.values, true});
    if (device.status) out.publish({topic(device, "status"), *device.status, true});
    if (device.online) out.publish({topic(device, "online"), *device.online ? "online" : "offline", true});
  }
}

}  // namespace tolvis::cli::collect
