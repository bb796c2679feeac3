#include "tolvis/links/scan.h"

#include <charconv>

#include "protocol/manufacturers.h"
#include "tolvis/links/exchanger.h"

namespace tolvis::links {

namespace {

// The response to `request`, when one came that fits and reports no
// communication error, asked up to 1 + `retries` times: on a shared line
// an answer of another device, a damaged one or a communication error is
// asked again like a missing one, not taken as the end.
std::optional<protocol::Frame> ask(Exchanger& line, const protocol::Frame& request, int retries) {
  for (int attempt = 0; attempt <= retries; ++attempt) {
    try {
      auto reply = line.exchange(request, "scan");
      if (reply.data.size() >= 2 && !(reply.data[0] & protocol::comm_error::flag)) return reply;
    } catch (const NoAnswer&) {
    } catch (const BadReply&) {
    }
  }
  return std::nullopt;
}

std::optional<std::uint8_t> hex_byte(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

protocol::Address DeviceIdentity::unique_address() const {
  return protocol::Address::of_device(static_cast<std::uint8_t>(manufacturer & 0x3F),
                                      static_cast<std::uint8_t>(device_type & 0xFF), device_id);
}

std::optional<DeviceIdentity> identity_of(const protocol::Frame& reply) {
  const auto& d = reply.data;
  // Status, status, 254, manufacturer, device type, preambles, universal
  // revision, device revision, software revision, hardware revision,
  // flags, device id (3 bytes).
  if (d.size() < 14 || (d[0] & protocol::comm_error::flag) || d[0] != 0 || d[2] != 254) return std::nullopt;
  DeviceIdentity id;
  id.manufacturer = d[3];
  id.device_type = d[4];
  id.preambles = d[5];
  id.universal_revision = d[6];
  id.device_revision = d[7];
  id.device_id = static_cast<std::uint32_t>(d[11] << 16 | d[12] << 8 | d[13]);
  if (id.universal_revision >= 7) {
    // The expanded device type, and the manufacturer in bytes 17 and 18.
    id.device_type = static_cast<std::uint16_t>(d[3] << 8 | d[4]);
    if (d.size() >= 21) id.manufacturer = static_cast<std::uint16_t>(d[19] << 8 | d[20]);
  }
  return id;
}

std::optional<DescribedDevice> described_by(std::string_view server_name) {
  const auto marker = server_name.rfind("_R");
  if (marker == std::string_view::npos || server_name.size() < marker + 10) return std::nullopt;
  const auto digits = server_name.substr(marker + 2, 8);
  const auto manufacturer = hex_byte(digits.substr(0, 2));
  const auto type = hex_byte(digits.substr(2, 2));
  const auto revision = hex_byte(digits.substr(4, 2));
  if (!manufacturer || !type || !revision || !hex_byte(digits.substr(6, 2))) return std::nullopt;
  return DescribedDevice{*manufacturer, *type, *revision};
}

bool describes(const DescribedDevice& described, const DeviceIdentity& device) {
  return described.manufacturer == device.manufacturer && described.device_type == device.device_type &&
         described.device_revision == device.device_revision;
}

std::string identity_text(std::uint16_t manufacturer, std::uint16_t device_type, std::uint8_t revision) {
  return protocol::manufacturer_text(manufacturer) + ", device type " + std::to_string(device_type) + ", revision " +
         std::to_string(revision);
}

std::vector<ScanEntry> scan(protocol::Transport& link, std::uint8_t first, std::uint8_t last, int retries,
                            std::size_t preambles) {
  // The caller's link, not owned here; each try is one exchange, since ask
  // retries more than the exchanger would.
  Exchanger line(std::shared_ptr<protocol::Transport>(std::shared_ptr<void>(), &link), {preambles, 0, {}});
  std::vector<ScanEntry> found;
  for (unsigned address = first; address <= last; ++address) {
    const protocol::Frame identify{
        protocol::FrameKind::request, protocol::Address::polling(static_cast<std::uint8_t>(address)), 0, {}};
    line.set_preambles(preambles);
    const auto reply = ask(line, identify, retries);
    if (!reply) continue;
    const auto identity = identity_of(*reply);
    if (!identity) continue;
    ScanEntry entry{static_cast<std::uint8_t>(address), *identity, std::nullopt};
    const protocol::Frame tag_request{protocol::FrameKind::request, identity->unique_address(), 13, {}};
    const auto needed = std::clamp<std::size_t>(identity->preambles, protocol::min_preambles, protocol::max_preambles);
    line.set_preambles(std::max(preambles, needed));
    if (const auto tag_reply = ask(line, tag_request, retries);
        tag_reply && tag_reply->data.size() >= 8 && tag_reply->data[0] == 0) {
      try {
        auto tag = protocol::get_packed_ascii(std::span(tag_reply->data).subspan(2, 6));
        while (!tag.empty() && tag.back() == ' ') tag.pop_back();
        entry.tag = tag;
      } catch (const protocol::EncodingError&) {
      }
    }
    found.push_back(entry);
  }
  return found;
}

}  // namespace tolvis::links
