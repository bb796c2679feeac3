// HART-IP as the standard frames it, not as our own client and server agree:
// exact messages written out in hex, a minimal server in this file that
// answers our client from a table of those bytes, and a minimal client in
// this file that talks to our server with them.
//
// The framing used (public facts, as Wireshark's HART-IP dissector
// packet-hartip.c reads it): an 8-byte header of version, message type
// (0 request, 1 response, 3 error, 15 NAK), message id (0 session
// initiate, 1 session close, 2 keep-alive, 3 token-passing PDU), status,
// sequence number (16 bits), byte count of the whole message (16 bits);
// a session initiate's body is the master type (1 byte) and the inactivity
// close time in ms (4 bytes); a token-passing PDU is the HART frame from its
// delimiter to its check byte, without preambles.
#include <gtest/gtest.h>

#include <map>

#include "protocol/identity.h"
#include "tests/links/link_fixture.h"

namespace links_test {
namespace {

using protocol::Bytes;
using protocol::to_hex;
using tolvis::links::HartIpClient;
using tolvis::links::LinkError;

// The messages of one session, request and answer, as the standard frames
// them: session initiate (primary master, 60 s), command 0 to polling
// address 0 as a token-passing PDU, session close. The PDU's response is a
// HART 5 device of manufacturer 0x11, device type 0x0E, id 01 02 03.
const char* const initiate_request = "01 00 00 00 00 01 00 0D 01 00 00 EA 60";
const char* const initiate_response = "01 01 00 00 00 01 00 0D 01 00 00 EA 60";
const char* const command0_request = "01 00 03 00 00 02 00 0D 02 80 00 00 82";
const char* const command0_response = "01 01 03 00 00 02 00 1B 06 80 00 0E 00 00 FE 11 0E 05 05 01 02 08 00 01 02 03 62";
const char* const close_request = "01 00 01 00 00 03 00 08";
const char* const close_response = "01 01 01 00 00 03 00 08";

// The command 0 request as the session builds it: with preambles, which
// HART-IP must not carry.
Bytes command0_with_preambles() {
  return protocol::encode_frame({protocol::FrameKind::request, protocol::Address::polling(0), 0, {}}, 5);
}

TEST(HartIpConformance, OurEncoderWritesTheStandardsBytes) {
  hip::Message initiate{{1, hip::message_type::request, hip::message_id::session_initiate, 0, 1, 0},
                        hip::encode_session_initiate({1, 60s})};
  EXPECT_EQ(to_hex(hip::encode_message(initiate)), to_hex(hex(initiate_request)));
  const auto framed = command0_with_preambles();
  const auto pdu = protocol::without_preambles(framed);
  hip::Message request{{1, hip::message_type::request, hip::message_id::pdu, 0, 2, 0}, Bytes(pdu.begin(), pdu.end())};
  EXPECT_EQ(to_hex(hip::encode_message(request)), to_hex(hex(command0_request)));
  const auto response = hip::decode_message(hex(command0_response));
  EXPECT_EQ(response.header.type, hip::message_type::response);
  const auto frame = protocol::decode_frame(response.body, 0);
  EXPECT_EQ(protocol::decode_identity(frame.data).device_id, 0x010203u);
  const auto nak = hip::decode_message(hex("01 0F 03 20 00 04 00 08"));
  EXPECT_EQ(nak.header.type, hip::message_type::nak);
  EXPECT_EQ(nak.header.status, hip::status::device_silent);
  // A frame with preambles is no PDU for a decoder that needs them, and
  // the PDU without them is refused where a line needs them.
  EXPECT_THROW(protocol::decode_frame(response.body), protocol::FrameError);
}

TEST(HartIpConformance, AnIpv6HostIsNamedInBrackets) {
  tolvis::links::HartIpClientOptions options;
  options.host = "::1";
  options.port = 5999;
  EXPECT_EQ(HartIpClient(options).where(), "hart-ip://[::1]:5999");
  options.tcp = true;
  options.host = "10.0.0.7";
  EXPECT_EQ(HartIpClient(options).where(), "hart-ip+tcp://10.0.0.7:5999");
}

// --- our client against a minimal server written here

// Answers each whole request from `table` (request hex to answer hex) and
// records what came. UDP: the session initiate may be answered from a
// second socket (another port), where the session then goes on. TCP: each
// connection's messages are cut by their byte count.
class TableServer {
 public:
  TableServer(bool tcp, std::map<std::string, std::string> table, bool answer_from_other_port = false)
      : tcp_(tcp), table_(std::move(table)), main_(tcp ? SOCK_STREAM : SOCK_DGRAM), other_(SOCK_DGRAM) {
    if (tcp_) ::listen(main_.fd(), 4);
    other_port_ = answer_from_other_port;
    thread_ = std::thread([this] { serve(); });
  }
  ~TableServer() {
    stopping_ = true;
    thread_.join();
  }
  std::uint16_t port() const { return main_.port(); }
  std::uint16_t other_port() const { return other_.port(); }
  std::vector<std::string> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  int connections() const { return connections_; }

 private:
  Bytes answer(const Bytes& request) {
    std::lock_guard lock(mutex_);
    received_.push_back(to_hex(request));
    const auto found = table_.find(to_hex(request));
    return found == table_.end() ? Bytes{} : hex(found->second.c_str());
  }
  void serve() {
    int connection = -1;
    Bytes stream;
    while (!stopping_) {
      pollfd p[2] = {{connection >= 0 ? connection : main_.fd(), POLLIN, 0}, {other_.fd(), POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
        if (tcp_ && i == 0 && connection < 0) {
          connection = ::accept(main_.fd(), nullptr, nullptr);
          ++connections_;
          continue;
        }
        Bytes buffer(2048);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const auto n = ::recvfrom(p[i].fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n <= 0) {
          if (tcp_ && i == 0) ::close(std::exchange(connection, -1));
          continue;
        }
        buffer.resize(static_cast<std::size_t>(n));
        if (tcp_) {
          stream.insert(stream.end(), buffer.begin(), buffer.end());
          while (stream.size() >= 8 && stream.size() >= static_cast<std::size_t>(stream[6] << 8 | stream[7])) {
            const std::size_t length = std::max<std::size_t>(8, stream[6] << 8 | stream[7]);
            const auto out = answer(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length)));
            stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
            if (!out.empty()) ::send(connection, out.data(), out.size(), MSG_NOSIGNAL);
          }
          continue;
        }
        const auto out = answer(buffer);
        const bool initiate = buffer.size() > 2 && buffer[2] == hip::message_id::session_initiate;
        const int via = initiate && other_port_ ? other_.fd() : p[i].fd;
        if (!out.empty()) ::sendto(via, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
      }
    }
    if (connection >= 0) ::close(connection);
  }

  bool tcp_;
  std::map<std::string, std::string> table_;
  Socket main_, other_;
  bool other_port_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> received_;
  std::thread thread_;
};

std::map<std::string, std::string> one_session() {
  return {{to_hex(hex(initiate_request)), initiate_response},
          {to_hex(hex(command0_request)), command0_response},
          {to_hex(hex(close_request)), close_response}};
}

struct ClientCase {
  const char* name;
  bool tcp;
  bool answer_from_other_port;
};

class ClientAgainstTableServer : public ::testing::TestWithParam<ClientCase> {};

TEST_P(ClientAgainstTableServer, SendsTheStandardsBytesAndReadsTheAnswer) {
  TableServer server(GetParam().tcp, one_session(), GetParam().answer_from_other_port);
  Bytes reply;
  {
    HartIpClient client(client_options(server.port(), GetParam().tcp));
    reply = client.transact(command0_with_preambles());
  }
  const auto response = hip::decode_message(hex(command0_response));
  EXPECT_EQ(to_hex(reply), to_hex(response.body));
  const std::vector<std::string> expected{to_hex(hex(initiate_request)), to_hex(hex(command0_request)),
                                          to_hex(hex(close_request))};
  EXPECT_EQ(server.received(), expected);
}

INSTANTIATE_TEST_SUITE_P(HartIp, ClientAgainstTableServer,
                         ::testing::Values(ClientCase{"Udp", false, false}, ClientCase{"UdpOtherPort", false, true},
                                           ClientCase{"Tcp", true, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(HartIpConformance, ClientNamesATcpMessageWhoseByteCountCannotBeRightAndConnectsAgain) {
  auto table = one_session();
  // The response's byte count says 64 where 27 bytes came.
  table[to_hex(hex(command0_request))] =
      "01 01 03 00 00 02 00 40 06 80 00 0E 00 00 FE 11 0E 05 05 01 02 08 00 01 02 03 62";
  // The session on the second connection: the client's sequence numbers go on.
  table[to_hex(hex("01 00 00 00 00 03 00 0D 01 00 00 EA 60"))] = "01 01 00 00 00 03 00 0D 01 00 00 EA 60";
  table[to_hex(hex("01 00 03 00 00 04 00 0D 02 80 00 00 82"))] =
      "01 01 03 00 00 04 00 1B 06 80 00 0E 00 00 FE 11 0E 05 05 01 02 08 00 01 02 03 62";
  TableServer server(true, table);
  auto options = client_options(server.port(), true);
  options.reply_timeout = 300ms;  // how long the rest of the message is waited for
  HartIpClient client(options);
  try {
    client.transact(command0_with_preambles());
    FAIL() << "a message whose byte count is wrong taken";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be right: 27 bytes of a message whose byte count says 64"),
              std::string::npos)
        << e.what();
  }
  const auto reply = client.transact(command0_with_preambles());
  EXPECT_EQ(reply.size(), 19u);
  EXPECT_EQ(server.connections(), 2);
}

// --- our server against a minimal client written here

class ServerAgainstRawClient : public ::testing::TestWithParam<bool> {
 protected:
  // One request, its whole answer (a TCP answer comes whole on loopback).
  Bytes ask(Socket& socket, const char* request) {
    socket.send(hex(request));
    return socket.receive();
  }
};

TEST_P(ServerAgainstRawClient, AnswersTheStandardsBytes) {
  ServedSimulator served;
  Socket raw(GetParam() ? SOCK_STREAM : SOCK_DGRAM);
  raw.connect_to(served.port());
  EXPECT_EQ(to_hex(ask(raw, initiate_request)), to_hex(hex(initiate_response)));
  struct Case {
    const char* what;
    const char* request;
  };
  // The PDU as the standard frames it, and with leading FF (taken, as
  // Wireshark's dissector takes them, and never sent back).
  const Case cases[] = {{"from the delimiter", command0_request},
                        {"with two leading FF", "01 00 03 00 00 02 00 0F FF FF 02 80 00 00 82"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = ask(raw, c.request);
    ASSERT_GE(answer.size(), 9u) << to_hex(answer);
    EXPECT_EQ(to_hex(Bytes(answer.begin(), answer.begin() + 6)), "01 01 03 00 00 02");
    EXPECT_EQ(answer[6] << 8 | answer[7], static_cast<int>(answer.size()));
    EXPECT_EQ(answer[8], 0x06) << "the PDU starts with the delimiter: " << to_hex(answer);
    const auto frame = protocol::decode_frame(Bytes(answer.begin() + 8, answer.end()), 0);
    EXPECT_EQ(frame.command, 0);
    EXPECT_EQ(protocol::decode_identity(frame.data).manufacturer, 17);
  }
  EXPECT_EQ(to_hex(ask(raw, "01 00 03 00 00 04 00 0D 02 89 00 00 8B")),
            "01 0F 03 21 00 04 00 08");  // NAK: no device at polling address 9
  EXPECT_EQ(to_hex(ask(raw, close_request)), to_hex(hex(close_response)));
}

TEST_P(ServerAgainstRawClient, AnswersAVersion2SessionInitiateWithoutAKeyAsSecurityNotInitialized) {
  ServedSimulator served;
  Socket raw(GetParam() ? SOCK_STREAM : SOCK_DGRAM);
  raw.connect_to(served.port());
  // A response in version 2 with "security not initialized" (9), the body
  // echoed; no session opens, so no plaintext goes on under version 2.
  EXPECT_EQ(to_hex(ask(raw, "02 00 00 00 00 01 00 0D 01 00 00 EA 60")), "02 01 00 09 00 01 00 0D 01 00 00 EA 60");
  EXPECT_EQ(served.server().session_count(), 0u);
}

TEST_P(ServerAgainstRawClient, AnswersALaterVersionsSessionInitiateInVersion1AndGoesOn) {
  ServedSimulator served;
  Socket raw(GetParam() ? SOCK_STREAM : SOCK_DGRAM);
  raw.connect_to(served.port());
  // A response with the warning "version not supported" (14), the body
  // echoed; then the session goes on in version 1.
  EXPECT_EQ(to_hex(ask(raw, "03 00 00 00 00 01 00 0D 01 00 00 EA 60")), "01 01 00 0E 00 01 00 0D 01 00 00 EA 60");
  const auto answer = ask(raw, command0_request);
  ASSERT_GE(answer.size(), 9u);
  EXPECT_EQ(to_hex(Bytes(answer.begin(), answer.begin() + 4)), "01 01 03 00");
  EXPECT_EQ(answer[8], 0x06);
}

INSTANTIATE_TEST_SUITE_P(HartIp, ServerAgainstRawClient, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Tcp" : "Udp"; });

}  // namespace
}  // namespace links_test
