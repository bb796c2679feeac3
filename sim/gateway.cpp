#include "sim/gateway.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

namespace sim {

namespace {

constexpr std::uint8_t sub_device_type = 14;  // the Tensivo M's device type

// A well-mixed 64-bit hash (splitmix64's finaliser): the same seed and
// number give the same pressure pattern on every run and machine.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A number in [0, 1) from 16 bits of the hash, taken at `shift`.
double fraction(std::uint64_t hash, int shift) { return static_cast<double>((hash >> shift) & 0xFFFF) / 65536.0; }

// Every sub-device's factory state: the Tensivo M's, write-protected (a
// write would not stay with a device that keeps nothing of its own),
// undamped and without noise (so that one shared transmitter answers for
// any of them), past its cold start.
DeviceState fleet_device_state() {
  DeviceState s;
  s.damping_s = 0.0;
  s.noise_pa = 0.0;
  s.lock_value = lock::write_protected;
  s.cold_start = false;
  s.descriptor = "SIMULATED PLANT";
  return s;
}

}  // namespace

Gateway::Gateway(GatewayOptions options)
    : options_(std::move(options)), fleet_state_(fleet_device_state()), shared_(options_.clock) {
  if (options_.devices < 1 || options_.devices > max_sub_devices)
    throw std::invalid_argument("a gateway holds 1 to " + std::to_string(max_sub_devices) + " devices");
  if (options_.first_number < 1 || options_.first_number + options_.devices - 1 > max_number)
    throw std::invalid_argument("device numbers run from 1 to " + std::to_string(max_number));
  if (options_.gateway_id > 0xFFFFFF) throw std::invalid_argument("a device id has 24 bits");
  if (!options_.clock) throw std::invalid_argument("a gateway needs a clock");
  // Commands that would change the device without being refused by its
  // write protection: refused as well.
  for (const std::uint8_t command : {40, 42, 145})
    shared_.faults().response_codes[command] = protocol::response_code::write_protected;
}

protocol::Address Gateway::address() const {
  return protocol::Address::of_device(static_cast<std::uint8_t>(expanded_device_type >> 8),
                                      static_cast<std::uint8_t>(expanded_device_type & 0xFF), options_.gateway_id);
}

std::uint32_t Gateway::number(std::size_t index) const {
  return options_.first_number + static_cast<std::uint32_t>(index) - 1;
}

std::string Gateway::tag(std::size_t index) const {
  char text[16];
  std::snprintf(text, sizeof text, "PT-%05u", static_cast<unsigned>(number(index)));
  return text;
}

std::uint32_t Gateway::device_id(std::size_t index) const { return sub_device_id_base + number(index); }

protocol::Address Gateway::sub_device_address(std::size_t index) const {
  return protocol::Address::of_device(manufacturer, sub_device_type, device_id(index));
}

// Between 0.4 and 2 bar, swinging by up to 0.2 bar over 30 s to 10 min,
// each device with a pattern of its own.
double Gateway::pressure_pa(std::size_t index) const {
  const auto hash = mix(mix(options_.seed) ^ number(index));
  const double base = 0.4e5 + 1.6e5 * fraction(hash, 0);
  const double swing = 0.2e5 * fraction(hash, 16);
  const double period_s = 30.0 + 570.0 * fraction(hash, 32);
  const double phase = 2.0 * std::numbers::pi * fraction(hash, 48);
  return base + swing * std::sin(2.0 * std::numbers::pi * options_.clock() / period_s + phase);
}

std::size_t Gateway::sub_device_at(const protocol::Address& a) const {
  if (!a.unique || (a.manufacturer_id & 0x3F) != (manufacturer & 0x3F) || a.device_type != sub_device_type) return 0;
  const std::uint32_t first = device_id(1);
  const std::uint32_t id = a.device_id & 0xFFFFFF;
  if (id < first || id - first >= options_.devices) return 0;
  return id - first + 1;
}

std::size_t Gateway::sub_device_tagged(const protocol::Bytes& packed_tag) const {
  if (packed_tag.size() < protocol::packed_width(8)) return 0;
  const auto text = protocol::get_packed_ascii(std::span(packed_tag).first(protocol::packed_width(8)));
  unsigned wanted = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "PT-%5u%c", &wanted, &rest) != 1 || text.size() != 8) return 0;
  if (wanted < options_.first_number || wanted - options_.first_number >= options_.devices) return 0;
  return wanted - options_.first_number + 1;
}

protocol::Bytes Gateway::transact(const protocol::Bytes& request) {
  protocol::Frame frame;
  try {
    frame = protocol::decode_frame(request);
  } catch (const protocol::FrameError&) {
    return {};  // a broken frame reaches nobody
  }
  if (frame.kind != protocol::FrameKind::request) return {};
  const auto& a = frame.address;
  std::lock_guard lock(mutex_);
  if (!a.unique) return a.polling_address == 0 ? answer_as_gateway(frame) : protocol::Bytes{};
  if (a.same_device(address())) return answer_as_gateway(frame);
  if (const auto index = sub_device_at(a)) return answer_as_sub_device(index, request);
  const bool broadcast = (a.manufacturer_id & 0x3F) == 0 && a.device_type == 0 && (a.device_id & 0xFFFFFF) == 0;
  if (broadcast && frame.command == 11)
    if (const auto index = sub_device_tagged(frame.data)) return answer_as_sub_device(index, request);
  return {};
}

protocol::Bytes Gateway::answer_as_gateway(const protocol::Frame& request) const {
  const auto reply = gateway_reply(*this, request.command, request.data);
  protocol::Frame response;
  response.kind = protocol::FrameKind::response;
  response.address = request.address.unique ? address() : request.address;
  response.address.primary_master = request.address.primary_master;
  response.command = request.command;
  response.data = {reply.code, 0};  // the gateway reports no device status of its own
  if (reply.code == protocol::response_code::success)
    response.data.insert(response.data.end(), reply.data.begin(), reply.data.end());
  return protocol::encode_frame(response);
}

protocol::Bytes Gateway::answer_as_sub_device(std::size_t index, const protocol::Bytes& request) {
  auto& s = shared_.state();
  s = fleet_state_;
  s.device_id = device_id(index);
  s.tag = tag(index);
  s.applied_pa = pressure_pa(index);
  return shared_.answer(request);
}

}  // namespace sim
