// DTLS on HART-IP's UDP port. The server answers a ClientHello without its
// cookie with a HelloVerifyRequest and keeps nothing for it (RFC 6347
// 4.2.1), so that a spoofed source address costs no state and gets no
// flight: exact bytes from a raw socket, from RFC 6347 and RFC 5246. The
// client takes every record of a datagram and every message of a record,
// against a server played by the test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <future>

#include "protocol/pcapng.h"
#include "tests/links/link_fixture.h"
#include "tolvis/links/hart_ip_tls.h"
#include "tolvis/links/psk_file.h"

namespace links_test {
namespace {

using protocol::Bytes;
using protocol::to_hex;
using tolvis::links::DtlsAssociation;
using tolvis::links::DtlsListener;

tolvis::links::PreSharedKey test_key() {
  return tolvis::links::parse_psk("tolvis-test:00112233445566778899aabbccddeeff", "k");
}

// A DTLS 1.2 ClientHello without a cookie, record sequence number 0:
// record header (handshake 16, version FE FF, epoch 0, sequence 0, length
// 54), handshake header (client_hello 01, length 42, message_seq 0,
// fragment 0 of 42), client_version FE FD, random 00..1F, no session id,
// no cookie, one cipher suite PSK-AES128-GCM-SHA256 (00 A8), the null
// compression, no extensions.
const Bytes hello_without_cookie = hex(
    "16 FE FF 00 00 00 00 00 00 00 00 00 36"
    " 01 00 00 2A 00 00 00 00 00 00 00 2A"
    " FE FD"
    " 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"
    " 00 00 00 02 00 A8 01 00");

// The same ClientHello with `cookie`, as the client's second ClientHello:
// record sequence number and message_seq `sequence`.
Bytes client_hello(const Bytes& cookie, std::uint8_t sequence) {
  Bytes body(hello_without_cookie.begin() + 25, hello_without_cookie.begin() + 60);  // version, random, session id
  body.push_back(static_cast<std::uint8_t>(cookie.size()));
  body.insert(body.end(), cookie.begin(), cookie.end());
  for (const auto b : hex("00 02 00 A8 01 00")) body.push_back(b);
  const auto n = static_cast<std::uint8_t>(body.size());
  Bytes out = hex("16 FE FF 00 00 00 00 00 00 00");
  out.insert(out.end(), {sequence, 0, static_cast<std::uint8_t>(n + 12), 0x01, 0, 0, n, 0, sequence, 0, 0, 0, 0, 0, n});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The cookie of a HelloVerifyRequest for a ClientHello of record sequence
// number `sequence`: the record (handshake, version DTLS 1.0 as RFC 6347
// 4.2.1 asks, the ClientHello's sequence number, length 47) holds
// hello_verify_request (03) of 35 bytes, message_seq 0, unfragmented:
// server_version FE FF and a cookie of 32 bytes (HMAC-SHA256).
Bytes cookie_of_verify_request(const Bytes& datagram, std::uint8_t sequence) {
  const auto header = "16 FE FF 00 00 00 00 00 00 00 " + to_hex(Bytes{sequence}) +
                      " 00 2F 03 00 00 23 00 00 00 00 00 00 00 23 FE FF 20";
  EXPECT_EQ(datagram.size(), 60u) << to_hex(datagram);
  if (datagram.size() != 60u) return {};
  EXPECT_EQ(to_hex(Bytes(datagram.begin(), datagram.begin() + 28)), header);
  return Bytes(datagram.begin() + 28, datagram.end());
}

class DtlsCookie : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
    tolvis::links::HartIpServerOptions options;
    options.psk = test_key();
    served = std::make_unique<ServedSimulator>(options);
    first.connect_to(served->port());
    second.connect_to(served->port());
  }
  std::size_t kept() { return served->server().dtls_association_count(); }
  std::unique_ptr<ServedSimulator> served;
  Socket first{SOCK_DGRAM};
  Socket second{SOCK_DGRAM};
};

TEST_F(DtlsCookie, TheClientHelloOfTheTestIsTheBuildersWithoutACookie) {
  EXPECT_EQ(to_hex(client_hello({}, 0)), to_hex(hello_without_cookie));
}

TEST_F(DtlsCookie, AClientHelloWithoutItsCookieGetsAHelloVerifyRequestAndLeavesNothing) {
  first.send(hello_without_cookie);
  const auto cookie = cookie_of_verify_request(first.receive(), 0);
  ASSERT_EQ(cookie.size(), 32u);
  EXPECT_EQ(kept(), 0u);
  // Nothing kept, nothing drawn: the same address and port get the same cookie.
  first.send(hello_without_cookie);
  EXPECT_EQ(to_hex(cookie_of_verify_request(first.receive(), 0)), to_hex(cookie));
  second.send(hello_without_cookie);
  const auto other_port = cookie_of_verify_request(second.receive(), 0);
  EXPECT_NE(to_hex(other_port), to_hex(cookie)) << "a cookie is the address's and the port's";
  Bytes flipped = cookie;
  flipped[31] ^= 0x01;
  const struct {
    const char* what;
    Bytes cookie;
  } refused[] = {
      {"zeros", Bytes(32, 0)},
      {"its last bit flipped", flipped},
      {"one byte short", Bytes(cookie.begin(), cookie.end() - 1)},
      {"another port's", other_port},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.what);
    first.send(client_hello(row.cookie, 1));
    EXPECT_EQ(to_hex(cookie_of_verify_request(first.receive(), 1)), to_hex(cookie));
    EXPECT_EQ(kept(), 0u);
  }
  EXPECT_EQ(served->server().session_count(), 0u);
  // Its own cookie back: an association, and the server's flight begins
  // with its ServerHello (02), DTLS 1.2, the suite offered (00 A8).
  first.send(client_hello(cookie, 1));
  const auto flight = first.receive();
  ASSERT_GE(flight.size(), 62u) << to_hex(flight);
  EXPECT_EQ(to_hex(Bytes(flight.begin(), flight.begin() + 3)), "16 FE FD");
  EXPECT_EQ(flight[13], 0x02) << to_hex(flight);
  const std::size_t suite = 60u + flight[59];
  ASSERT_GE(flight.size(), suite + 2);
  EXPECT_EQ(to_hex(Bytes(flight.begin() + static_cast<std::ptrdiff_t>(suite),
                         flight.begin() + static_cast<std::ptrdiff_t>(suite + 2))),
            "00 A8");
  EXPECT_EQ(kept(), 1u);
}

// Wireshark's DTLS dissector reads the exchange as RFC 6347 has it: the
// ClientHello without a cookie, the HelloVerifyRequest with a cookie of 32
// bytes, the ClientHello that returns it.
TEST_F(DtlsCookie, TsharkReadsTheHelloVerifyRequestAndTheCookieReturned) {
  if (std::system("tshark --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "tshark is not installed";
  first.send(hello_without_cookie);
  const auto verify = first.receive();
  const auto cookie = cookie_of_verify_request(verify, 0);
  ASSERT_EQ(cookie.size(), 32u);
  namespace pcapng = protocol::pcapng;
  const auto path = std::filesystem::temp_directory_path() /
                    ("tolvis_dtls_cookie_" + std::to_string(static_cast<long>(::getpid())) + ".pcapng");
  {
    auto writer = pcapng::Writer::create(path.string());
    const pcapng::Link udp{"dtls udp 127.0.0.1:5094", pcapng::loopback, pcapng::loopback, 49152};
    const pcapng::Time when{std::chrono::seconds(1'800'000'000)};
    writer.write_message(udp, pcapng::Direction::to_device, when, hello_without_cookie);
    writer.write_message(udp, pcapng::Direction::from_device, when, verify);
    writer.write_message(udp, pcapng::Direction::to_device, when, client_hello(cookie, 1));
  }
  std::string fields;
  const auto command = "timeout 60 tshark -n -r '" + path.string() +
                       "' -d udp.port==5094,dtls -T fields -E separator=, -e dtls.handshake.type"
                       " -e dtls.handshake.cookie_length -e dtls.handshake.cookie -e _ws.malformed 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) fields += buffer;
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  std::string cookie_hex;
  for (const auto b : cookie) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    cookie_hex += two;
  }
  EXPECT_EQ(fields, "1,0,,\n3,32," + cookie_hex + ",\n1,32," + cookie_hex + ",\n");
}

// ClientHellos from many ports that never return their cookie, as from
// spoofed addresses: each gets only a HelloVerifyRequest, none is kept,
// and a real client still gets its association and its answer.
TEST_F(DtlsCookie, ClientHellosThatNeverReturnTheCookieKeepNoClientOut) {
  std::vector<std::unique_ptr<Socket>> flood;
  for (int i = 0; i < 40; ++i) {
    flood.push_back(std::make_unique<Socket>(SOCK_DGRAM));
    flood.back()->connect_to(served->port());
    flood.back()->send(hello_without_cookie);
    ASSERT_EQ(cookie_of_verify_request(flood.back()->receive(), 0).size(), 32u) << i;
  }
  EXPECT_EQ(kept(), 0u);
  auto options = client_options(served->port(), /*tcp=*/false);
  options.psk = test_key();
  tolvis::links::HartIpClient client(options);
  EXPECT_TRUE(identifies_transmitter(client.transact(identify_request())));
  EXPECT_EQ(kept(), 1u);
}

// The test as a DTLS server for our client on a plain socket: the cookie
// exchange, the handshake, then the client's session initiate, answered
// with the datagram that `answer` makes of the initiate's response.
class PlayedDtlsServer {
 public:
  PlayedDtlsServer() : listener_(tolvis::links::make_dtls_context(test_key(), /*server=*/true)) {}
  std::uint16_t port() const { return socket_.port(); }

  // The initiate that the client sent, once the handshake is done.
  Bytes handshake() {
    pollfd p{socket_.fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return {};
    Bytes datagram(2048);
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const auto n = ::recvfrom(socket_.fd(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (n <= 0) return {};
    datagram.resize(static_cast<std::size_t>(n));
    socket_.connect_to(ntohs(from.sin_port));
    const asio::ip::udp::endpoint client(asio::ip::make_address("127.0.0.1"), ntohs(from.sin_port));
    for (int flight = 0; flight < 8 && !datagram.empty(); ++flight) {
      if (!association) {
        auto heard = listener_.listen(datagram, client);
        for (const auto& out : heard.datagrams) socket_.send(out);
        if (heard.association) {
          association = std::move(heard.association);
          association->start();
          flush();
        }
      } else {
        const auto plain = association->take(datagram);
        flush();
        if (!plain.empty()) return plain.front();
      }
      datagram = socket_.receive();
    }
    return {};
  }
  void flush() {
    for (const auto& out : association->outgoing()) socket_.send(out);
  }
  void send(const Bytes& datagram) { socket_.send(datagram); }
  std::unique_ptr<DtlsAssociation> association;

 private:
  Socket socket_{SOCK_DGRAM};
  DtlsListener listener_;
};

// The initiate's answer comes after a burst message (which the client
// passes over) or before the end of the association, in one datagram:
// the client must read past the first record and the first message.
TEST(DtlsClient, TakesEveryRecordOfADatagramAndEveryMessageOfARecord) {
  if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  const auto burst = hex("02 02 03 00 00 00 00 08");  // a publish message, no PDU
  const struct {
    const char* what;
    std::function<void(DtlsAssociation&, const Bytes& response)> seal;
  } cases[] = {
      {"two records",
       [&](DtlsAssociation& a, const Bytes& r) {
         a.seal(burst);
         a.seal(r);
       }},
      {"one record, two messages",
       [&](DtlsAssociation& a, const Bytes& r) {
         Bytes both = burst;
         both.insert(both.end(), r.begin(), r.end());
         a.seal(both);
       }},
      {"the answer, then close_notify",
       [](DtlsAssociation& a, const Bytes& r) {
         a.seal(r);
         a.close();
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    PlayedDtlsServer server;
    auto options = client_options(server.port(), /*tcp=*/false);
    options.psk = test_key();
    options.connect_timeout = 3s;
    options.reply_timeout = 1s;
    auto granted = std::async(std::launch::async, [&] {
      tolvis::links::HartIpClient client(options);
      client.open();
      return client.inactivity();
    });
    const auto initiate = server.handshake();
    ASSERT_EQ(initiate.size(), 13u) << to_hex(initiate);
    EXPECT_EQ(to_hex(Bytes(initiate.begin(), initiate.begin() + 4)), "02 00 00 00");
    // The initiate's response: its sequence number, an inactivity timer of 30 s.
    Bytes response = initiate;
    response[1] = 0x01;
    response[11] = 0x75;
    response[12] = 0x30;
    row.seal(*server.association, response);
    const auto datagrams = server.association->outgoing();
    ASSERT_EQ(datagrams.size(), 1u);
    const auto& datagram = datagrams.front();
    ASSERT_GE(datagram.size(), 13u);
    const std::size_t first_record = 13u + static_cast<std::size_t>(datagram[11] << 8 | datagram[12]);
    EXPECT_EQ(first_record < datagram.size(), std::string(row.what) != "one record, two messages")
        << "records in the datagram: " << to_hex(datagram);
    server.send(datagram);
    try {
      EXPECT_EQ(granted.get().count(), 30000);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the client: " << e.what();
    }
  }
}

}  // namespace
}  // namespace links_test
