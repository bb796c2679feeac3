#include "protocol/pcapng.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <utility>

#include "protocol/frame.h"
#include "protocol/hart_ip.h"

namespace protocol::pcapng {

namespace {

void put_le16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_le32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void pad_to_32_bits(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// An option: code, length of the value, the value padded to 32 bits.
void put_option(Bytes& body, std::uint16_t code, std::string_view value) {
  if (value.size() > 0xFFFF)
    throw WriteError("pcapng option of " + std::to_string(value.size()) + " bytes is too long");
  put_le16(body, code);
  put_le16(body, static_cast<std::uint16_t>(value.size()));
  body.insert(body.end(), value.begin(), value.end());
  pad_to_32_bits(body);
}

void end_options(Bytes& body) {
  put_le16(body, option::end_of_options);
  put_le16(body, 0);
}

// Type, total length, body, total length again.
Bytes block(std::uint32_t type, const Bytes& body) {
  const auto total = static_cast<std::uint32_t>(12 + body.size());
  Bytes out;
  out.reserve(total);
  put_le32(out, type);
  put_le32(out, total);
  out.insert(out.end(), body.begin(), body.end());
  put_le32(out, total);
  return out;
}

// Where the frame starts after its preambles (the size when it is all FF).
std::size_t delimiter_position(std::span<const std::uint8_t> frame) {
  std::size_t start = 0;
  while (start < frame.size() && frame[start] == 0xFF) ++start;
  return start;
}

constexpr std::size_t ipv4_header_size = 20;
constexpr std::size_t udp_header_size = 8;

}  // namespace

Bytes section_header_block(std::string_view application) {
  Bytes body;
  put_le32(body, byte_order_magic);
  put_le16(body, 1);           // major version
  put_le16(body, 0);           // minor version
  put_le32(body, 0xFFFFFFFF);  // section length -1: not given (64 bits)
  put_le32(body, 0xFFFFFFFF);
  if (!application.empty()) {
    put_option(body, option::shb_user_application, application);
    end_options(body);
  }
  return block(block_type::section_header, body);
}

Bytes interface_description_block(std::uint16_t link_type) {
  Bytes body;
  put_le16(body, link_type);
  put_le16(body, 0);  // reserved
  put_le32(body, 0);  // snap length 0: packets are never cut
  return block(block_type::interface_description, body);
}

Bytes enhanced_packet_block(std::uint32_t interface_id, Time time, std::span<const std::uint8_t> packet,
                            std::string_view comment) {
  const auto count = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
  const auto micros = static_cast<std::uint64_t>(count < 0 ? 0 : count);
  Bytes body;
  put_le32(body, interface_id);
  put_le32(body, static_cast<std::uint32_t>(micros >> 32));
  put_le32(body, static_cast<std::uint32_t>(micros));
  put_le32(body, static_cast<std::uint32_t>(packet.size()));  // captured
  put_le32(body, static_cast<std::uint32_t>(packet.size()));  // original
  body.insert(body.end(), packet.begin(), packet.end());
  pad_to_32_bits(body);
  if (!comment.empty()) {
    put_option(body, option::comment, comment);
    end_options(body);
  }
  return block(block_type::enhanced_packet, body);
}

std::uint16_t ipv4_header_checksum(std::span<const std::uint8_t> header) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < header.size(); i += 2) {
    if (i == 10) continue;  // the checksum field itself
    sum += static_cast<std::uint32_t>(header[i] << 8 | header[i + 1]);
  }
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

Bytes ipv4_udp_packet(Endpoint source, Endpoint destination, std::span<const std::uint8_t> payload) {
  const std::size_t total = ipv4_header_size + udp_header_size + payload.size();
  if (total > 0xFFFF)
    throw WriteError("a message of " + std::to_string(payload.size()) + " bytes does not fit one IPv4 datagram");
  Bytes out;
  out.reserve(total);
  out.push_back(0x45);  // version 4, header of 5 words
  out.push_back(0x00);  // differentiated services
  put_unsigned(out, static_cast<std::uint32_t>(total), 2);
  put_unsigned(out, 0, 2);       // identification: unused, the datagram is never fragmented
  put_unsigned(out, 0x4000, 2);  // don't fragment, offset 0
  out.push_back(64);             // time to live
  out.push_back(17);             // UDP
  put_unsigned(out, 0, 2);       // checksum, set below
  out.insert(out.end(), source.address.begin(), source.address.end());
  out.insert(out.end(), destination.address.begin(), destination.address.end());
  const std::uint16_t checksum = ipv4_header_checksum(out);
  out[10] = static_cast<std::uint8_t>(checksum >> 8);
  out[11] = static_cast<std::uint8_t>(checksum);

  put_unsigned(out, source.port, 2);
  put_unsigned(out, destination.port, 2);
  put_unsigned(out, static_cast<std::uint32_t>(udp_header_size + payload.size()), 2);
  put_unsigned(out, 0, 2);  // no checksum
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes pdu_message(std::span<const std::uint8_t> frame, std::uint8_t message_type, std::uint16_t sequence) {
  const std::size_t start = delimiter_position(frame);
  hart_ip::Message message;
  message.header.type = message_type;
  message.header.id = hart_ip::message_id::pdu;
  message.header.sequence = sequence;
  message.body.assign(frame.begin() + static_cast<std::ptrdiff_t>(start), frame.end());
  try {
    return hart_ip::encode_message(message);
  } catch (const hart_ip::MessageError& e) {
    throw WriteError(e.what());
  }
}

// Where the blocks go: a stream or a C file, owned or not.
struct detail::Sink {
  virtual ~Sink() = default;
  // Writes and flushes; throws WriteError.
  virtual void write(const Bytes& bytes) = 0;
};

namespace {

class StreamSink final : public detail::Sink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void write(const Bytes& bytes) override {
    out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out_.flush();
    if (!out_) throw WriteError("cannot write the trace: the output stream failed");
  }

 private:
  std::ostream& out_;
};

class FileSink final : public detail::Sink {
 public:
  FileSink(std::FILE* file, std::string path, bool owned) : file_(file), path_(std::move(path)), owned_(owned) {}
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink() override {
    if (owned_) std::fclose(file_);
  }
  void write(const Bytes& bytes) override {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0)
      throw WriteError("cannot write the trace" + (path_.empty() ? std::string() : " " + path_) + ": " +
                       (errno != 0 ? std::strerror(errno) : "write failed"));
  }

 private:
  std::FILE* file_;
  std::string path_;
  bool owned_;
};

}  // namespace

Writer::Writer(std::unique_ptr<detail::Sink> sink) : sink_(std::move(sink)) {
  put(section_header_block("tolvis"));
  put(interface_description_block(link_type_raw_ip));
}

Writer::Writer(std::ostream& out) : Writer(std::make_unique<StreamSink>(out)) {}

Writer::Writer(std::FILE* out) : Writer(std::make_unique<FileSink>(out, std::string(), false)) {}

Writer Writer::create(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    throw WriteError("cannot create the trace " + path + ": " + (errno != 0 ? std::strerror(errno) : "open failed"));
  return Writer(std::make_unique<FileSink>(file, path, true));
}

Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;
Writer::~Writer() = default;

void Writer::put(const Bytes& block) { sink_->write(block); }

void Writer::write_message(const Link& link, Direction direction, Time time, std::span<const std::uint8_t> message) {
  const Endpoint host{link.host, link.host_port};
  const Endpoint device{link.device, hart_ip::default_port};
  const Bytes packet = direction == Direction::to_device ? ipv4_udp_packet(host, device, message)
                                                         : ipv4_udp_packet(device, host, message);
  put(enhanced_packet_block(0, time, packet, "link: " + link.name));
  ++packets_;
}

void Writer::write_frame(const Link& link, Direction direction, Time time, std::span<const std::uint8_t> frame) {
  std::uint8_t type = hart_ip::message_type::request;
  if (direction == Direction::to_device) {
    ++sequence_;
  } else {
    const std::size_t start = delimiter_position(frame);
    const bool burst = start < frame.size() && (frame[start] & 0x07) == static_cast<std::uint8_t>(FrameKind::burst);
    type = burst ? hart_ip::message_type::publish : hart_ip::message_type::response;
  }
  write_message(link, direction, time, pdu_message(frame, type, sequence_));
}

}  // namespace protocol::pcapng
