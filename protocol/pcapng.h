// Traces of HART-IP messages as pcapng captures that Wireshark decodes.
//
// The blocks are those of the PCAP Next Generation capture file format
// (IETF draft-ietf-opsawg-pcapng, https://datatracker.ietf.org/doc/draft-ietf-opsawg-pcapng/):
// a Section Header Block, one Interface Description Block and an Enhanced
// Packet Block for each message. Every block is written little-endian (its
// byte-order magic says so), padded to 32 bits, its total length repeated at
// its end.
//
// Each message travels as an IPv4/UDP datagram between the host and port
// 5094 on the device's side, so that Wireshark's HART-IP dissector (bound to
// that port) decodes it whatever link carried it; the link itself is named in
// the packet's comment. Frames of links without IP (the simulator, a serial
// modem) are first wrapped into HART-IP PDU messages, so every trace reads
// alike.
//
//   SHB  0A 0D 0D 0A | length | 4D 3C 2B 1A | 01 00 00 00 | FF x 8 | options | length
//   IDB  01 00 00 00 | length | 65 00 00 00 | 00 00 00 00 | length          (raw IPv4, no snap length)
//   EPB  06 00 00 00 | length | interface | time high, low (us) | captured, original | packet | comment | length
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "protocol/wire.h"

namespace protocol::pcapng {

// The trace could not be opened or written; the message names the file (when
// known) and the reason.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Block types and option codes, as the format document numbers them.
namespace block_type {
inline constexpr std::uint32_t section_header = 0x0A0D0D0A;
inline constexpr std::uint32_t interface_description = 0x00000001;
inline constexpr std::uint32_t enhanced_packet = 0x00000006;
}  // namespace block_type
inline constexpr std::uint32_t byte_order_magic = 0x1A2B3C4D;
namespace option {
inline constexpr std::uint16_t end_of_options = 0;
inline constexpr std::uint16_t comment = 1;
inline constexpr std::uint16_t shb_user_application = 4;
}  // namespace option

// LINKTYPE_RAW: each packet starts with its IPv4 header. Chosen over
// LINKTYPE_IPV4 (228), which tshark decodes the same, because every pcap
// reader knows it; and over Ethernet, whose addresses would be made up.
inline constexpr std::uint16_t link_type_raw_ip = 101;

using Ipv4 = std::array<std::uint8_t, 4>;
inline constexpr Ipv4 loopback{127, 0, 0, 1};
// Any host port above 5094 lets Wireshark's UDP dissector try 5094 first.
inline constexpr std::uint16_t default_host_port = 49152;

// The time of a packet, microseconds since 1970-01-01 UTC (if_tsresol's
// default). Given by the caller: a test passes fixed times.
using Time = std::chrono::system_clock::time_point;

// The blocks, each whole.
Bytes section_header_block(std::string_view application);  // no shb_userappl option when empty
Bytes interface_description_block(std::uint16_t link_type);
Bytes enhanced_packet_block(std::uint32_t interface_id, Time time, std::span<const std::uint8_t> packet,
                            std::string_view comment);  // no opt_comment when empty

// The one's-complement checksum of an IPv4 header (RFC 791), computed with
// the header's checksum field taken as zero.
std::uint16_t ipv4_header_checksum(std::span<const std::uint8_t> header);

// An IPv4 header (no options, don't fragment, TTL 64) and a UDP header
// (checksum 0: none, as IPv4 allows) before the payload. Throws WriteError
// for a payload that does not fit one datagram.
struct Endpoint {
  Ipv4 address = loopback;
  std::uint16_t port = 0;
};
Bytes ipv4_udp_packet(Endpoint source, Endpoint destination, std::span<const std::uint8_t> payload);

// The HART-IP PDU message that carries a HART frame of a link without IP:
// leading preambles (FF) stripped, the frame kept from its delimiter on as
// it came (a damaged frame stays damaged, for the trace to show).
Bytes pdu_message(std::span<const std::uint8_t> frame, std::uint8_t message_type, std::uint16_t sequence);

enum class Direction { to_device, from_device };

// What carried the messages: the addresses of its two ends (127.0.0.1 for
// links without IP) and a name for the comment ("sim", "serial /dev/ttyUSB0",
// "hart-ip udp 127.0.0.1:5094"). The device's side is always port 5094 in the
// trace, where Wireshark looks for HART-IP; the port the link really used,
// TCP, or an IPv6 address (written as 127.0.0.1) belong in the name.
struct Link {
  std::string name;
  Ipv4 host = loopback;
  Ipv4 device = loopback;
  std::uint16_t host_port = default_host_port;
};

namespace detail {
struct Sink;  // where the blocks go: a stream or a C file
}  // namespace detail

// Writes a capture: the section and interface headers when made, then one
// packet per call, each flushed before the call returns, so a crash loses at
// most the packet being written. Every failure to write throws WriteError.
class Writer {
 public:
  explicit Writer(std::ostream& out);  // not owned; must outlive the writer
  explicit Writer(std::FILE* out);     // not owned; must outlive the writer
  // Creates (or empties) the file at `path`.
  static Writer create(const std::string& path);

  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) noexcept;
  ~Writer();

  // A HART-IP message (header and body) as it went over a HART-IP link.
  void write_message(const Link& link, Direction direction, Time time, std::span<const std::uint8_t> message);
  // A HART frame (preambles allowed) as it went over a link without IP:
  // written as a PDU message, a request (type 0) to the device, a response
  // (type 1) or, for a burst frame, a publish message (type 2) from it.
  // Each request takes the next sequence number, from 1; what comes back
  // carries the sequence of the last request.
  void write_frame(const Link& link, Direction direction, Time time, std::span<const std::uint8_t> frame);

  std::size_t packets() const { return packets_; }

 private:
  explicit Writer(std::unique_ptr<detail::Sink> sink);
  void put(const Bytes& block);

  std::unique_ptr<detail::Sink> sink_;
  std::size_t packets_ = 0;
  std::uint16_t sequence_ = 0;
};

}  // namespace protocol::pcapng
