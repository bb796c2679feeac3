// HART-IP version 2: the key file, and TLS 1.2 with a pre-shared key between
// `serve --psk-file` and independent peers: a client written here with
// Node's own tls module from the standard's bytes, plaintext clients of
// version 1, and our own client.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "tests/links/serve_fixture.h"
#include "tests/support/scratch_folder.h"
#include "tolvis/links/hart_ip_tls.h"
#include "tolvis/links/psk_file.h"

namespace links_test {
namespace {

using protocol::to_hex;
using tolvis::links::LinkError;

constexpr const char* identity = "tolvis-test";
constexpr const char* key_hex = "00112233445566778899aabbccddeeff";
constexpr const char* other_key_hex = "ffeeddccbbaa99887766554433221100";

protocol::Bytes hex(const std::string& text) {
  protocol::Bytes bytes;
  std::istringstream in(text);
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// A key file of `content` with `mode`, in `folder`.
std::string key_file(const test_support::ScratchFolder& folder, const std::string& name, const std::string& content,
                     mode_t mode = 0600) {
  const auto path = (folder.path() / name).string();
  std::ofstream(path) << content;
  ::chmod(path.c_str(), mode);
  return path;
}

TEST(PskFile, ReadsIdentityAndKeyAndRefusesWhatIsNoKeyWithoutShowingIt) {
  const auto psk = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex + "\n", "k");
  EXPECT_EQ(psk.identity, identity);
  EXPECT_EQ(to_hex(psk.key), "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
  const std::pair<std::string, const char*> bad[] = {
      {"", "has no ':'"},
      {std::string(key_hex), "has no ':'"},
      {std::string(":") + key_hex, "names no identity"},
      {std::string("id:") + key_hex + "0", "odd number of hex digits"},
      {std::string("id:") + key_hex + "zz", "not hex"},
      {"id:00112233445566778899aabbccddee", "15 bytes, too short"},
      {std::string("id:") + key_hex + "\nid:" + key_hex, "more than one line"},
      {std::string("id\x01:") + key_hex, "not printable ASCII"},
  };
  for (const auto& [text, said] : bad) {
    SCOPED_TRACE(text);
    try {
      tolvis::links::parse_psk(text, "k");
      ADD_FAILURE() << "taken";
    } catch (const LinkError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(said), std::string::npos) << message;
      EXPECT_NE(message.find("IDENTITY:KEY"), std::string::npos) << message;
      EXPECT_EQ(message.find("00112233445566"), std::string::npos) << message;
    }
  }
}

TEST(PskFile, RefusesAFileThatOtherUsersMayReadOrWrite) {
  test_support::ScratchFolder folder;
  const auto content = std::string(identity) + ":" + key_hex + "\n";
  for (const mode_t mode : {0600, 0400}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(tolvis::links::read_psk_file(key_file(folder, "kept", content, mode)).identity, identity);
  }
  for (const mode_t mode : {0640, 0604, 0620, 0602, 0666}) {
    SCOPED_TRACE(mode);
    try {
      tolvis::links::read_psk_file(key_file(folder, "open", content, mode));
      ADD_FAILURE() << "taken";
    } catch (const LinkError& e) {
      EXPECT_NE(std::string(e.what()).find("may be read or written by other users"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(tolvis::links::read_psk_file((folder.path() / "none").string()), LinkError);
}

// A client written with Node's tls module: the plaintext version-2 session
// initiate, then TLS 1.2 with the key on the same connection and command 0
// as a token-passing PDU. Prints "initiate HEX", "reply HEX" or the error.
constexpr const char* node_client = R"JS(
const net = require('net'), tls = require('tls');
const [port, identity, keyHex] = process.argv.slice(2);
const hex = b => [...b].map(x => x.toString(16).padStart(2, '0').toUpperCase()).join(' ');
const bytes = s => Buffer.from(s.replace(/ /g, ''), 'hex');
setTimeout(() => { console.log('timeout'); process.exit(3); }, 10000).unref();
// Session initiate, version 2: primary master, inactivity timer 60000 ms.
const initiate = bytes('02 00 00 00 00 01 00 0D 01 00 00 EA 60');
// Token-passing PDU, version 2, sequence 2: command 0 to polling address 0.
const pdu = bytes('02 00 03 00 00 02 00 0D 02 80 00 00 82');
const whole = b => b.length >= 8 && b.length >= b.readUInt16BE(6);
const plain = net.connect(Number(port), '127.0.0.1', () => plain.write(initiate));
plain.on('error', e => { console.log('socket-error ' + e.message); process.exit(2); });
let answer = Buffer.alloc(0);
plain.on('data', function initiated(d) {
  answer = Buffer.concat([answer, d]);
  if (!whole(answer)) return;
  plain.removeListener('data', initiated);
  console.log('initiate ' + hex(answer));
  const secure = tls.connect({
    socket: plain, ciphers: 'PSK-AES128-GCM-SHA256', minVersion: 'TLSv1.2', maxVersion: 'TLSv1.2',
    pskCallback: () => ({ identity, psk: Buffer.from(keyHex, 'hex') }), checkServerIdentity: () => undefined,
  }, () => secure.write(pdu));
  let reply = Buffer.alloc(0);
  secure.on('data', d => {
    reply = Buffer.concat([reply, d]);
    if (whole(reply)) { console.log('reply ' + hex(reply)); process.exit(0); }
  });
  secure.on('error', e => { console.log('tls-error ' + e.message); process.exit(1); });
  secure.on('end', () => { console.log('tls-end'); process.exit(1); });
});
)JS";

struct Run {
  int code = -1;
  std::string out;
};

// A command's output and exit code; `timeout` bounds it.
Run run_command(const std::string& command) {
  Run run;
  FILE* pipe = ::popen(("timeout 30 " + command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char chunk[512];
  while (const auto n = std::fread(chunk, 1, sizeof chunk, pipe)) run.out.append(chunk, n);
  const int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string line_of(const std::string& out, const std::string& start) {
  std::smatch found;
  return std::regex_search(out, found, std::regex("(^|\n)" + start + " ([^\n]*)")) ? found[2].str() : std::string();
}

class SecureServe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  }
  test_support::ScratchFolder folder;
  std::string key = key_file(folder, "k", std::string(identity) + ":" + key_hex + "\n");
  std::string other_key = key_file(folder, "other", std::string(identity) + ":" + other_key_hex + "\n");
  std::string device(std::uint16_t port) const { return "hart-ips://127.0.0.1:" + std::to_string(port); }
};

TEST_F(SecureServe, NodeTlsClientGetsTheCommand0AnswerAndAnotherKeyIsRefused) {
  if (run_command("node --version").code != 0) GTEST_SKIP() << "node is missing (scripts/install-deps test)";
  const auto script = (folder.path() / "client.js").string();
  std::ofstream(script) << node_client;
  Serving serving({"serve", "--listen", "127.0.0.1:0", "--psk-file", key});
  const auto node = [&](const char* hex_key) {
    return run_command("node " + script + " " + std::to_string(serving.port) + " " + identity + " " + hex_key);
  };
  const auto good = node(key_hex);
  EXPECT_EQ(good.code, 0) << good.out;
  // A response in version 2, success, the body echoed.
  EXPECT_EQ(line_of(good.out, "initiate"), "02 01 00 00 00 01 00 0D 01 00 00 EA 60") << good.out;
  const auto reply = hex(line_of(good.out, "reply"));
  ASSERT_GE(reply.size(), 9u) << good.out;
  EXPECT_EQ(to_hex(protocol::Bytes(reply.begin(), reply.begin() + 6)), "02 01 03 00 00 02");
  EXPECT_EQ(reply[6] << 8 | reply[7], static_cast<int>(reply.size()));
  EXPECT_TRUE(identifies_transmitter(protocol::Bytes(reply.begin() + 8, reply.end()))) << good.out;

  const auto refused = node(other_key_hex);
  EXPECT_NE(refused.code, 0) << refused.out;
  EXPECT_NE(refused.out.find("tls-error"), std::string::npos) << refused.out;
  EXPECT_EQ(line_of(refused.out, "reply"), "") << refused.out;
  const auto ended = serving.end();
  EXPECT_NE(ended.err.find("TLS handshake failed"), std::string::npos) << ended.err;
  EXPECT_EQ(ended.err.find(key_hex), std::string::npos);
  EXPECT_EQ(ended.err.find(other_key_hex), std::string::npos);
}

TEST_F(SecureServe, OurClientReadsOverTlsAndAnotherKeyIsToldWithoutShowingIt) {
  Serving serving({"serve", "--listen", "127.0.0.1:0", "--psk-file", key});
  const tolvis::cli::Environment client;
  const auto trace = (folder.path() / "trace.pcapng").string();
  const auto read = tolvis_run(
      {"--device", device(serving.port), "--psk-file", key, "--trace-file", trace, "read", "measured_parameter"},
      client);
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "measured_parameter = 1.0000 bar\n");
  // The trace holds the messages, and neither the key's text nor its bytes.
  std::ifstream trace_file(trace, std::ios::binary);
  const std::string traced((std::istreambuf_iterator<char>(trace_file)), std::istreambuf_iterator<char>());
  const auto key_bytes = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex, "k").key;
  EXPECT_NE(traced.find(std::string{'\x02', '\x00', '\x00', '\x00', '\x00', '\x01', '\x00', '\x0D'}), std::string::npos)
      << "the version-2 session initiate is traced";
  EXPECT_EQ(traced.find(key_hex), std::string::npos);
  EXPECT_EQ(traced.find(std::string(key_bytes.begin(), key_bytes.end())), std::string::npos);

  const auto refused =
      tolvis_run({"--device", device(serving.port), "--psk-file", other_key, "read", "measured_parameter"}, client);
  EXPECT_EQ(refused.code, tolvis::cli::exit_failure);
  EXPECT_NE(refused.err.find("the server refused the key (identity tolvis-test)"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "");
  const auto ended = serving.end();
  for (const auto* text : {&refused.err, &refused.out, &ended.err, &ended.out}) {
    EXPECT_EQ(text->find(key_hex), std::string::npos) << *text;
    EXPECT_EQ(text->find(other_key_hex), std::string::npos) << *text;
  }
}

TEST_F(SecureServe, OurClientReadsOverDtlsAndAnotherKeyGetsNoAssociation) {
  Serving serving({"serve", "--listen", "127.0.0.1:0", "--psk-file", key});
  const auto device = "hart-ips+udp://127.0.0.1:" + std::to_string(serving.port);
  const auto read = tolvis_run({"--device", device, "--psk-file", key, "read", "measured_parameter"}, {});
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "measured_parameter = 1.0000 bar\n");
  // DTLS drops a record it cannot authenticate (the other key's Finished)
  // without a word: the client's bounded wait runs off.
  const auto refused =
      tolvis_run({"--device", device, "--psk-file", other_key, "--timeout", "1000", "read", "measured_parameter"}, {});
  EXPECT_EQ(refused.code, tolvis::cli::exit_failure);
  EXPECT_NE(refused.err.find("the server refused the key (identity tolvis-test)"), std::string::npos) << refused.err;
  const auto ended = serving.end();
  EXPECT_NE(ended.err.find("DTLS 1.2 established"), std::string::npos) << ended.err;
  EXPECT_NE(ended.err.find("(UDP, DTLS)"), std::string::npos) << ended.err;
  for (const auto* text : {&refused.err, &ended.err}) EXPECT_EQ(text->find(other_key_hex), std::string::npos);
}

// openssl's own DTLS client: with the key the handshake completes (after
// the cookie exchange, which s_client does as RFC 6347 asks), and the
// session initiate, a PDU of command 0 and the session close it sends in
// one record (version 2, from the standard's bytes) are answered inside
// DTLS, after which the server ends the association; with another key no
// handshake completes (bounded by `timeout`).
TEST_F(SecureServe, OpensslDtlsClientIsAnsweredOnlyWithTheKey) {
  if (run_command("openssl version").code != 0) GTEST_SKIP() << "openssl is missing (scripts/install-deps test)";
  const auto requests = (folder.path() / "requests").string();
  const auto initiate_pdu_close =
      hex("02 00 00 00 00 01 00 0D 01 00 00 EA 60  02 00 03 00 00 02 00 0D 02 80 00 00 82  02 00 01 00 00 03 00 08");
  std::ofstream(requests, std::ios::binary)
      .write(reinterpret_cast<const char*>(initiate_pdu_close.data()),
             static_cast<std::streamsize>(initiate_pdu_close.size()));
  Serving serving({"serve", "--listen", "127.0.0.1:0", "--psk-file", key});
  const auto s_client = [&](const char* hex_key, const char* bound) {
    return run_command(std::string("timeout ") + bound + " openssl s_client -dtls1_2 -ign_eof -psk " + hex_key +
                       " -psk_identity " + identity + " -cipher PSK-AES128-GCM-SHA256 -connect 127.0.0.1:" +
                       std::to_string(serving.port) + " < " + requests);
  };
  const auto good = s_client(key_hex, "20");
  EXPECT_EQ(good.code, 0) << good.out;
  EXPECT_NE(good.out.find("New, TLSv1.2, Cipher is PSK-AES128-GCM-SHA256"), std::string::npos) << good.out;
  const auto as_text = [](const protocol::Bytes& b) { return std::string(b.begin(), b.end()); };
  const auto initiated = good.out.find(as_text(hex("02 01 00 00 00 01 00 0D 01 00 00 EA 60  02 01 03 00 00 02")));
  ASSERT_NE(initiated, std::string::npos) << "the initiate's response, then the PDU's: " << good.out;
  // The PDU's response: its byte count, then command 0's reply.
  const auto pdu_at = initiated + 13;
  ASSERT_GE(good.out.size(), pdu_at + 8);
  const auto count = static_cast<std::size_t>(static_cast<std::uint8_t>(good.out[pdu_at + 6]) << 8 |
                                              static_cast<std::uint8_t>(good.out[pdu_at + 7]));
  ASSERT_GE(count, 8u);
  ASSERT_GE(good.out.size(), pdu_at + count);
  EXPECT_TRUE(identifies_transmitter(protocol::Bytes(good.out.begin() + static_cast<std::ptrdiff_t>(pdu_at + 8),
                                                     good.out.begin() + static_cast<std::ptrdiff_t>(pdu_at + count))));
  EXPECT_EQ(good.out.substr(pdu_at + count, 8 + 6), as_text(hex("02 01 01 00 00 03 00 08")) + "closed")
      << "the close's response, then the association closed: " << good.out;
  const auto refused = s_client(other_key_hex, "3");
  EXPECT_NE(refused.code, 0) << refused.out;
  EXPECT_EQ(refused.out.find("New, TLSv1.2"), std::string::npos) << refused.out;
  const auto ended = serving.end();
  EXPECT_NE(ended.err.find("DTLS 1.2 established"), std::string::npos) << ended.err;
}

TEST_F(SecureServe, AKeyFileThatIsNoneOrOpenToOthersStartsNothing) {
  const auto open = key_file(folder, "open", std::string(identity) + ":" + key_hex + "\n", 0644);
  const auto short_key = key_file(folder, "short", std::string(identity) + ":0011\n");
  for (const auto& file : {open, short_key}) {
    SCOPED_TRACE(file);
    const auto serve = tolvis_run({"serve", "--listen", "127.0.0.1:0", "--psk-file", file}, {});
    EXPECT_EQ(serve.code, tolvis::cli::exit_failure);
    EXPECT_EQ(serve.out.find("serving"), std::string::npos) << serve.out;
    EXPECT_NE(serve.err.find("the key file " + file), std::string::npos) << serve.err;
    EXPECT_EQ(serve.err.find(key_hex), std::string::npos) << serve.err;
  }
  const auto no_key = tolvis_run({"--device", "hart-ips://127.0.0.1:1", "read", "tag"}, {});
  EXPECT_EQ(no_key.code, tolvis::cli::exit_failure);
  EXPECT_NE(no_key.err.find("needs the key: --psk-file FILE"), std::string::npos) << no_key.err;
}

TEST_F(SecureServe, AKeyLetsItListenBeyondLoopbackWithoutInsecure) {
  Serving serving({"serve", "--listen", "0.0.0.0:0", "--psk-file", key});
  const auto read = tolvis_run({"--device", device(serving.port), "--psk-file", key, "read", "tag"}, {});
  EXPECT_EQ(read.out, "tag = PT-101\n") << read.err;
  const auto ended = serving.end();
  EXPECT_NE(ended.out.find("over HART-IP version 2"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.err.find("WARNING"), std::string::npos) << ended.err;
}

// Plaintext clients of a keyed server, written from the standard's bytes:
// version 1 is refused with "protocol version not supported" (14) in
// version 1 and the connection closed; a version-2 initiate in plaintext
// over UDP, where version 2 is DTLS, is answered "security not initialized" (9).
class KeyedServerAgainstRawClient : public ::testing::TestWithParam<bool> {};

TEST_P(KeyedServerAgainstRawClient, RefusesPlaintext) {
  if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  tolvis::links::HartIpServerOptions options;
  options.psk = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex, "k");
  ServedSimulator served(options);
  const bool tcp = GetParam();
  Socket raw(tcp ? SOCK_STREAM : SOCK_DGRAM);
  raw.connect_to(served.port());
  raw.send(hex("01 00 00 00 00 01 00 0D 01 00 00 EA 60"));
  EXPECT_EQ(to_hex(raw.receive()), "01 03 00 0E 00 01 00 08");
  if (tcp) {
    EXPECT_EQ(to_hex(raw.receive()), "") << "the connection ends";
  } else {
    raw.send(hex("02 00 00 00 00 02 00 0D 01 00 00 EA 60"));
    EXPECT_EQ(to_hex(raw.receive()), "02 01 00 09 00 02 00 0D 01 00 00 EA 60");
  }
  if (!tcp) {
    raw.send(hex("01 00 03 00 00 03 00 0D 02 80 00 00 82"));
    EXPECT_EQ(to_hex(raw.receive()), "01 03 03 11 00 03 00 08") << "no session: no PDU goes through";
  }
  EXPECT_EQ(served.server().session_count(), 0u);
  EXPECT_TRUE(served.wait_for_log("refused: this server takes only version 2", 5s));
}

INSTANTIATE_TEST_SUITE_P(HartIp, KeyedServerAgainstRawClient, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Tcp" : "Udp"; });

// A DTLS association played by the test from its own socket: what a
// plaintext datagram from the same address and port may do to the session
// that the association carries.
TEST(KeyedServerOverUdp, APlaintextDatagramNeverSpeaksForTheSessionInsideDtls) {
  if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  tolvis::links::HartIpServerOptions options;
  options.psk = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex, "k");
  ServedSimulator served(options);
  Socket raw(SOCK_DGRAM);
  raw.connect_to(served.port());
  tolvis::links::DtlsAssociation association(tolvis::links::make_dtls_context(*options.psk, /*server=*/false));
  const auto flush = [&] {
    for (const auto& datagram : association.outgoing()) raw.send(datagram);
  };
  association.start();
  flush();
  for (int flight = 0; flight < 4 && !association.established(); ++flight) {
    const auto datagram = raw.receive();
    ASSERT_FALSE(datagram.empty()) << "no handshake flight from the server";
    association.take(datagram);
    flush();
  }
  ASSERT_TRUE(association.established());
  // Inside DTLS: the version-2 initiate opens the session.
  association.seal(hex("02 00 00 00 00 01 00 0D 01 00 00 EA 60"));
  flush();
  const auto opened = association.take(raw.receive());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(to_hex(opened[0]), "02 01 00 00 00 01 00 0D 01 00 00 EA 60");
  EXPECT_EQ(served.server().session_count(), 1u);
  // The same PDU in plaintext from the same port: no session for it, and the
  // session inside DTLS goes on.
  raw.send(hex("02 00 03 00 00 02 00 0D 02 80 00 00 82"));
  EXPECT_EQ(to_hex(raw.receive()), "01 03 03 0E 00 02 00 08");
  association.seal(hex("02 00 03 00 00 03 00 0D 02 80 00 00 82"));
  flush();
  const auto answered = association.take(raw.receive());
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(to_hex(protocol::Bytes(answered[0].begin(), answered[0].begin() + 6)), "02 01 03 00 00 03");
  EXPECT_TRUE(identifies_transmitter(protocol::Bytes(answered[0].begin() + 8, answered[0].end())));
  EXPECT_EQ(served.server().session_count(), 1u);
}

TEST(SecureClient, APlaintextClientIsToldThatAKeyedServerMayTakeOnlyVersion2) {
  if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  tolvis::links::HartIpServerOptions options;
  options.psk = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex, "k");
  ServedSimulator served(options);
  for (const bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "TCP" : "UDP");
    tolvis::links::HartIpClient client(client_options(served.port(), tcp));
    try {
      client.open();
      ADD_FAILURE() << "opened";
    } catch (const LinkError& e) {
      EXPECT_NE(std::string(e.what()).find("protocol version not supported (it may take only HART-IP version 2"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(SecureClient, ToldThatAServerWithoutAKeyHasNoSecurity) {
  if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  ServedSimulator plain;
  auto options = client_options(plain.port(), true);
  options.psk = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex, "k");
  tolvis::links::HartIpClient client(options);
  try {
    client.open();
    ADD_FAILURE() << "opened";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("security not initialized"), std::string::npos) << e.what();
  }
}

TEST(SecureClient, ExchangesFramesWithOurServerOverTls) {
  if (!tolvis::links::hart_ip_security_built()) GTEST_SKIP() << "this build has no HART-IP security (no OpenSSL)";
  tolvis::links::HartIpServerOptions server_options;
  server_options.psk = tolvis::links::parse_psk(std::string(identity) + ":" + key_hex, "k");
  ServedSimulator served(server_options);
  auto options = client_options(served.port(), true);
  options.psk = server_options.psk;
  std::vector<protocol::Bytes> sent;
  options.on_message = [&](bool out, const protocol::Bytes& m) {
    if (out) sent.push_back(m);
  };
  tolvis::links::HartIpClient client(options);
  EXPECT_TRUE(identifies_transmitter(client.transact(identify_request())));
  client.keep_alive();
  EXPECT_EQ(client.where(), "hart-ips://127.0.0.1:" + std::to_string(served.port()));
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(to_hex(sent[0]), "02 00 00 00 00 01 00 0D 01 00 00 EA 60") << "the initiate in version 2";
  EXPECT_EQ(sent[1][0], 2) << "the PDU in version 2";
  EXPECT_TRUE(served.wait_for_log("TLS 1.2 established", 5s));
}

// `tolvis audit` over TLS: the server's records tell TLS and DTLS sessions
// apart from each other.
TEST_F(SecureServe, AuditOverTlsTellsTheSecurityOfEachSession) {
  Serving serving({"serve", "--listen", "127.0.0.1:0", "--psk-file", key});
  const auto port = std::to_string(serving.port);
  for (const auto& device : {"hart-ips://127.0.0.1:" + port, "hart-ips+udp://127.0.0.1:" + port}) {
    const auto read = tolvis_run({"--device", device, "--psk-file", key, "read", "tag"}, {});
    ASSERT_EQ(read.code, 0) << device << ": " << read.err;
  }
  const auto audit = tolvis_run({"--device", device(serving.port), "--psk-file", key, "audit", "--json"}, {});
  ASSERT_EQ(audit.code, 0) << audit.err;
  const auto sessions = nlohmann::json::parse(audit.out).at("sessions");
  ASSERT_EQ(sessions.size(), 3u) << audit.out;
  EXPECT_EQ(sessions.at(0).at("security"), "TLS");
  EXPECT_EQ(sessions.at(1).at("security"), "DTLS");
  EXPECT_EQ(sessions.at(2).at("security"), "TLS");
  EXPECT_TRUE(sessions.at(2).at("ended").is_null());
  EXPECT_EQ(serving.end().code, 0);
}

}  // namespace
}  // namespace links_test
