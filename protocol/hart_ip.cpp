#include "protocol/hart_ip.h"

namespace protocol::hart_ip {

std::string status_text(std::uint8_t code) {
  if (const auto* row = find_value(status_table, code)) return std::string(row->text);
  return "status " + std::to_string(code);
}

Header decode_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < header_size)
    throw MessageError("HART-IP header of " + std::to_string(bytes.size()) + " bytes; it needs 8");
  Header h;
  h.version = bytes[0];
  h.type = bytes[1];
  h.id = bytes[2];
  h.status = bytes[3];
  h.sequence = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  h.byte_count = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  if (h.byte_count < header_size)
    throw MessageError("HART-IP byte count " + std::to_string(h.byte_count) + " is smaller than the header");
  return h;
}

Message decode_message(std::span<const std::uint8_t> bytes) {
  Message m;
  m.header = decode_header(bytes);
  if (m.header.byte_count != bytes.size())
    throw MessageError("HART-IP byte count " + std::to_string(m.header.byte_count) + " but " +
                       std::to_string(bytes.size()) + " bytes came");
  m.body.assign(bytes.begin() + header_size, bytes.end());
  return m;
}

Bytes encode_message(const Message& message) {
  const std::size_t total = header_size + message.body.size();
  if (total > 0xFFFF) throw MessageError("HART-IP message of " + std::to_string(total) + " bytes is too long");
  Bytes out;
  out.reserve(total);
  out.push_back(message.header.version);
  out.push_back(message.header.type);
  out.push_back(message.header.id);
  out.push_back(message.header.status);
  put_unsigned(out, message.header.sequence, 2);
  put_unsigned(out, static_cast<std::uint32_t>(total), 2);
  out.insert(out.end(), message.body.begin(), message.body.end());
  return out;
}

Bytes encode_session_initiate(const SessionInitiate& body) {
  Bytes out{body.master_type};
  const auto ms = body.inactivity.count();
  put_unsigned(out, static_cast<std::uint32_t>(ms < 0 ? 0 : ms > 0xFFFFFFFF ? 0xFFFFFFFF : ms), 4);
  return out;
}

SessionInitiate decode_session_initiate(std::span<const std::uint8_t> body) {
  if (body.size() < 5) throw MessageError("session initiate of " + std::to_string(body.size()) + " bytes; it needs 5");
  return SessionInitiate{body[0], std::chrono::milliseconds(get_unsigned(body.subspan(1, 4)))};
}

void MessageStream::feed(std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Message> MessageStream::next() {
  if (buffer_.size() < header_size) return std::nullopt;
  const auto header = decode_header(buffer_);
  if (header.byte_count > max_message_)
    throw MessageError("HART-IP message of " + std::to_string(header.byte_count) + " bytes, more than " +
                       std::to_string(max_message_));
  if (buffer_.size() < header.byte_count) return std::nullopt;
  auto message = decode_message(std::span(buffer_.data(), header.byte_count));
  buffer_.erase(buffer_.begin(), buffer_.begin() + header.byte_count);
  return message;
}

std::string MessageStream::incomplete() const {
  std::string what = std::to_string(buffer_.size()) + " bytes";
  if (buffer_.size() >= header_size)
    what += " of a message whose byte count says " + std::to_string(buffer_[6] << 8 | buffer_[7]);
  return what;
}

std::string describe(const Header& h) {
  std::string type = h.type == message_type::request    ? "request"
                     : h.type == message_type::response ? "response"
                     : h.type == message_type::publish  ? "publish"
                     : h.type == message_type::error    ? "error"
                     : h.type == message_type::nak      ? "NAK"
                                                        : "message type " + std::to_string(h.type);
  std::string id = h.id == message_id::session_initiate ? "session initiate"
                   : h.id == message_id::session_close  ? "session close"
                   : h.id == message_id::keep_alive     ? "keep-alive"
                   : h.id == message_id::pdu            ? "PDU"
                                                        : "message id " + std::to_string(h.id);
  return type + " (" + id + "), status " + std::to_string(h.status) + ", sequence " + std::to_string(h.sequence) +
         ", " + std::to_string(h.byte_count) + " bytes";
}

}  // namespace protocol::hart_ip
