#include "protocol/frame.h"

namespace protocol {

namespace {

constexpr std::uint8_t unique_address_bit = 0x80;
constexpr std::uint8_t kind_mask = 0x07;

std::uint8_t first_address_byte(const Address& a) {
  std::uint8_t b = a.unique ? static_cast<std::uint8_t>(a.manufacturer_id & 0x3F)
                            : static_cast<std::uint8_t>(a.polling_address & 0x3F);
  if (a.primary_master) b |= 0x80;
  if (a.burst_mode) b |= 0x40;
  return b;
}

}  // namespace

std::string comm_error_text(std::uint8_t bits) {
  std::string text;
  for (const auto& row : comm_error_table)
    if (bits & row.value) text += (text.empty() ? "" : ", ") + std::string(row.text);
  return text.empty() ? "unspecified" : text;
}

bool Address::same_device(const Address& other) const {
  if (unique != other.unique) return false;
  if (!unique) return (polling_address & 0x3F) == (other.polling_address & 0x3F);
  return (manufacturer_id & 0x3F) == (other.manufacturer_id & 0x3F) && device_type == other.device_type &&
         (device_id & 0xFFFFFF) == (other.device_id & 0xFFFFFF);
}

std::uint8_t check_byte(std::span<const std::uint8_t> bytes) {
  std::uint8_t x = 0;
  for (auto b : bytes) x ^= b;
  return x;
}

std::string preambles_range_text(std::string_view to) {
  return std::to_string(min_preambles) + std::string(to) + std::to_string(max_preambles);
}

Bytes encode_frame(const Frame& frame, std::size_t preambles) {
  if (frame.data.size() > max_data_bytes)
    throw FrameError("data field of " + std::to_string(frame.data.size()) + " bytes exceeds 255");
  if (preambles < min_preambles || preambles > max_preambles)
    throw FrameError("a frame needs " + preambles_range_text() + " preambles");
  Bytes out(preambles, 0xFF);
  const std::size_t start = out.size();
  out.push_back(static_cast<std::uint8_t>((frame.address.unique ? unique_address_bit : 0) |
                                          static_cast<std::uint8_t>(frame.kind)));
  out.push_back(first_address_byte(frame.address));
  if (frame.address.unique) {
    out.push_back(frame.address.device_type);
    put_unsigned(out, frame.address.device_id & 0xFFFFFF, 3);
  }
  out.push_back(frame.command);
  out.push_back(static_cast<std::uint8_t>(frame.data.size()));
  out.insert(out.end(), frame.data.begin(), frame.data.end());
  out.push_back(check_byte(std::span(out).subspan(start)));
  return out;
}

std::span<const std::uint8_t> without_preambles(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == 0xFF) ++i;
  return bytes.subspan(i);
}

Frame decode_frame(std::span<const std::uint8_t> bytes, std::size_t least_preambles) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == 0xFF) ++i;
  if (i < least_preambles) throw FrameError("frame has fewer than " + std::to_string(least_preambles) + " preambles");
  if (i == bytes.size()) throw FrameError("frame holds only preambles");
  const std::size_t start = i;
  const std::uint8_t delimiter = bytes[i++];
  const auto kind = static_cast<std::uint8_t>(delimiter & kind_mask);
  if ((delimiter & 0x78) != 0 || (kind != 1 && kind != 2 && kind != 6))
    throw FrameError("unknown delimiter " + to_hex(bytes.subspan(start, 1)));
  Frame frame;
  frame.kind = static_cast<FrameKind>(kind);
  frame.address.unique = (delimiter & unique_address_bit) != 0;
  const std::size_t address_length = frame.address.unique ? 5 : 1;
  if (bytes.size() < i + address_length + 2) throw FrameError("frame truncated in its header");
  const std::uint8_t a0 = bytes[i];
  frame.address.primary_master = (a0 & 0x80) != 0;
  frame.address.burst_mode = (a0 & 0x40) != 0;
  if (frame.address.unique) {
    frame.address.manufacturer_id = a0 & 0x3F;
    frame.address.device_type = bytes[i + 1];
    frame.address.device_id = get_unsigned(bytes.subspan(i + 2, 3));
  } else {
    frame.address.polling_address = a0 & 0x3F;
  }
  i += address_length;
  frame.command = bytes[i++];
  const std::size_t count = bytes[i++];
  if (bytes.size() < i + count + 1)
    throw FrameError("frame truncated: byte count " + std::to_string(count) + " but " +
                     std::to_string(bytes.size() > i ? bytes.size() - i - 1 : 0) + " data bytes");
  const std::uint8_t expected = check_byte(bytes.subspan(start, i + count - start));
  if (bytes[i + count] != expected) {
    // A byte count that disagrees with the data: the check byte of all that
    // came stands at the end, not where the count puts it.
    const std::size_t last = bytes.size() - 1;
    if (last > i + count && bytes[last] == check_byte(bytes.subspan(start, last - start)))
      throw FrameError("byte count " + std::to_string(count) + " where " + std::to_string(last - i) +
                       " data bytes precede the frame's check byte");
    throw FrameError("wrong check byte: " + to_hex(bytes.subspan(i + count, 1)) + " instead of " +
                     to_hex(std::span(&expected, 1)));
  }
  // A whole frame, its check byte right: what follows it on the line (a
  // stray byte) is not part of it.
  frame.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                    bytes.begin() + static_cast<std::ptrdiff_t>(i + count));
  return frame;
}

ResponseStatus response_status(const Frame& response) {
  if (response.data.size() < 2) throw FrameError("response without its two status bytes");
  ResponseStatus s;
  s.communication_error = (response.data[0] & comm_error::flag) != 0;
  s.code = s.communication_error ? static_cast<std::uint8_t>(response.data[0] & 0x7F) : response.data[0];
  s.device_status = response.data[1];
  return s;
}

}  // namespace protocol
