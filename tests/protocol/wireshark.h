// Wireshark's HART-IP dissector as an independent reader of reply bytes:
// replies written as HART-IP responses (token-passing PDU from the delimiter
// on) in UDP datagrams from port 5094, in a classic pcap file of raw IPv4
// packets, and read back field by field with tshark.
#pragma once

#ifndef _WIN32

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/wire.h"

namespace wireshark {

struct Reply {
  std::uint8_t command = 0;
  protocol::Bytes data;  // status bytes first
};

inline bool tshark_installed() { return std::system("tshark --version > /dev/null 2>&1") == 0; }

inline protocol::Bytes pcap_of(const std::vector<Reply>& replies) {
  auto put16 = [](protocol::Bytes& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  };
  auto put32le = [](protocol::Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  protocol::Bytes file;
  for (const std::uint32_t word : {0xA1B2C3D4u, 0x00040002u, 0u, 0u, 65535u, 101u}) put32le(file, word);  // raw IP
  std::uint16_t sequence = 1;
  for (const auto& r : replies) {
    const protocol::Frame reply{protocol::FrameKind::response, protocol::Address::polling(0), r.command, r.data};
    const auto framed = protocol::encode_frame(reply, 2);
    const protocol::Bytes pdu(framed.begin() + 2, framed.end());  // HART-IP carries no preambles
    protocol::Bytes message{1, 1, 3, 0};                          // version 1, response, token-passing PDU, success
    put16(message, sequence++);
    put16(message, 8 + pdu.size());
    message.insert(message.end(), pdu.begin(), pdu.end());
    protocol::Bytes packet{0x45, 0};
    put16(packet, 20 + 8 + message.size());
    for (const std::uint8_t b : {0, 0, 0, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1}) packet.push_back(b);
    put16(packet, 5094);
    put16(packet, 50000);
    put16(packet, 8 + message.size());
    put16(packet, 0);
    packet.insert(packet.end(), message.begin(), message.end());
    const auto size = static_cast<std::uint32_t>(packet.size());
    for (const std::uint32_t word : {0u, 0u, size, size}) put32le(file, word);
    file.insert(file.end(), packet.begin(), packet.end());
  }
  return file;
}

// One line a packet: the fields' values joined by commas, then the
// malformed-packet mark (empty when the packet dissected whole).
inline std::vector<std::string> fields_of(const std::vector<Reply>& replies, const std::vector<std::string>& fields) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvis_wireshark_" + std::to_string(static_cast<long>(::getpid())) + ".pcap");
  {
    const auto bytes = pcap_of(replies);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string command = "timeout 60 tshark -r '" + path.string() + "' -T fields -E separator=,";
  for (const auto& field : fields) command += " -e " + field;
  command += " -e _ws.malformed 2>/dev/null";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = output.find('\n'); end != std::string::npos; start = end + 1, end = output.find('\n', start))
    lines.push_back(output.substr(start, end - start));
  return lines;
}

}  // namespace wireshark

#endif
