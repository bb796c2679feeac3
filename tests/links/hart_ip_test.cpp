// HART-IP on real sockets of 127.0.0.1: the client against the server with
// the simulated transmitter behind it, and both against sockets that
// misbehave on purpose.
#include <gtest/gtest.h>

#include <future>

#include "tests/links/link_fixture.h"

namespace links_test {
namespace {

using tolvis::links::HartIpClient;
using tolvis::links::LinkError;

TEST(HartIpMessage, EncodesTheHeaderAndRefusesWhatIsNoMessage) {
  hip::Message m;
  m.header.type = hip::message_type::request;
  m.header.id = hip::message_id::pdu;
  m.header.sequence = 0x1234;
  m.body = {0xFF, 0xFF, 0x02};
  const auto bytes = hip::encode_message(m);
  EXPECT_EQ(bytes, (protocol::Bytes{1, 0, 3, 0, 0x12, 0x34, 0, 11, 0xFF, 0xFF, 0x02}));
  const auto back = hip::decode_message(bytes);
  EXPECT_EQ(back.header.sequence, 0x1234);
  EXPECT_EQ(back.body, m.body);

  const auto initiate = hip::encode_session_initiate({1, 30s});
  EXPECT_EQ(initiate, (protocol::Bytes{1, 0, 0, 0x75, 0x30}));
  EXPECT_EQ(hip::decode_session_initiate(initiate).inactivity, 30s);

  struct Case {
    protocol::Bytes bytes;
    const char* message;
  };
  const Case broken[] = {
      {{1, 0, 3, 0, 0, 1, 0}, "header of 7 bytes"},
      {{1, 0, 3, 0, 0, 1, 0, 7}, "byte count 7 is smaller than the header"},
      {{1, 0, 3, 0, 0, 1, 0, 12, 0xFF}, "byte count 12 but 9 bytes came"},
      {{1, 0, 3, 0, 0, 1, 0, 8, 0xFF}, "byte count 8 but 9 bytes came"},
  };
  for (const auto& c : broken) {
    try {
      hip::decode_message(c.bytes);
      ADD_FAILURE() << "taken: " << protocol::to_hex(c.bytes);
    } catch (const hip::MessageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(hip::decode_session_initiate(protocol::Bytes{1, 0, 0}), hip::MessageError);
}

class OverBoth : public ::testing::TestWithParam<bool> {
 protected:
  bool tcp() const { return GetParam(); }
};

TEST_P(OverBoth, ClientReachesTheTransmitterAndClosesItsSession) {
  ServedSimulator served;
  {
    HartIpClient client(client_options(served.port(), tcp()));
    EXPECT_TRUE(identifies_transmitter(client.transact(identify_request())));
    EXPECT_EQ(served.server().session_count(), 1u);
    client.keep_alive();
    // A polling address with no device: the server says so, and the link
    // reports no answer, as a wire would.
    EXPECT_TRUE(client.transact(identify_request(5)).empty());
  }
  // The destructor's session close is answered before the client goes.
  EXPECT_EQ(served.server().session_count(), 0u);
}

TEST_P(OverBoth, ClientStartedBeforeTheServerFindsItWhenItComes) {
  // A port that was free a moment ago.
  const std::uint16_t port = ServedSimulator().port();
  // UDP: a socket on the port takes the client's first session initiate,
  // unanswered, before the server comes. TCP: the client's tries are not
  // seen from here; the server comes while the client tries.
  std::optional<Socket> nobody;
  if (!tcp()) nobody.emplace(SOCK_DGRAM, port);
  auto answer = std::async(std::launch::async, [&] {
    HartIpClient client(client_options(port, tcp()));
    return client.transact(identify_request());
  });
  if (nobody) {
    EXPECT_EQ(nobody->receive(5s).at(2), hip::message_id::session_initiate);
    nobody.reset();
  }
  ServedSimulator served({}, port);
  EXPECT_TRUE(identifies_transmitter(answer.get()));
}

TEST_P(OverBoth, AServerThatGoesAwayMidSessionIsReported) {
  auto served = std::make_unique<ServedSimulator>();
  HartIpClient client(client_options(served->port(), tcp()));
  ASSERT_TRUE(identifies_transmitter(client.transact(identify_request())));
  served.reset();
  try {
    client.transact(identify_request());
    FAIL() << "an answer from a server that is gone";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find(tcp() ? "the server closed the connection" : "the server is gone"),
              std::string::npos)
        << e.what();
  }
}

TEST_P(OverBoth, ASilentServerIsReportedWhenItsTimeIsUp) {
  Socket silent(tcp() ? SOCK_STREAM : SOCK_DGRAM);
  if (tcp()) ::listen(silent.fd(), 4);  // connections are taken by the system, nothing is read
  auto options = client_options(silent.port(), tcp());
  options.connect_timeout = 100ms;
  HartIpClient client(options);
  try {
    client.open();
    FAIL() << "a session with a silent server";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("no answer to the session initiate"), std::string::npos) << e.what();
  }
}

TEST_P(OverBoth, TheServerBoundsItsSessions) {
  tolvis::links::HartIpServerOptions options;
  options.max_sessions = 1;
  ServedSimulator served(options);
  auto first = std::make_unique<HartIpClient>(client_options(served.port(), tcp()));
  // In use: a session that has sent a PDU keeps its place.
  ASSERT_TRUE(identifies_transmitter(first->transact(identify_request())));
  {
    HartIpClient second(client_options(served.port(), tcp()));
    try {
      second.open();
      FAIL() << "a second session beyond the bound";
    } catch (const LinkError& e) {
      EXPECT_NE(std::string(e.what()).find("all sessions in use"), std::string::npos) << e.what();
    }
  }
  first.reset();
  HartIpClient third(client_options(served.port(), tcp()));
  EXPECT_TRUE(identifies_transmitter(third.transact(identify_request())));
}

TEST_P(OverBoth, KeepAlivesHoldAnIdleSessionThatTheServerWouldClose) {
  tolvis::links::HartIpServerOptions options;
  options.min_inactivity = 200ms;
  options.sweep_interval = 5ms;
  ServedSimulator served(options);
  auto client_side = client_options(served.port(), tcp());
  client_side.inactivity = 200ms;  // keep-alives after 67 ms without traffic
  HartIpClient client(client_side);
  client.open();
  EXPECT_EQ(client.inactivity(), 200ms);
  // Three times the server's timer pass idle: the session must not run off.
  EXPECT_FALSE(served.wait_for_log("timed out", 600ms));
  EXPECT_TRUE(identifies_transmitter(client.transact(identify_request())));
}

INSTANTIATE_TEST_SUITE_P(HartIp, OverBoth, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Tcp" : "Udp"; });

// --- the server against what a client may send

hip::Message answer_to(Socket& socket, const protocol::Bytes& bytes) {
  socket.send(bytes);
  const auto answer = socket.receive();
  if (answer.empty()) throw std::runtime_error("no answer to " + protocol::to_hex(bytes));
  return hip::decode_message(answer);
}

protocol::Bytes message(std::uint8_t id, std::uint16_t sequence, protocol::Bytes body = {}, std::uint8_t type = 0) {
  hip::Message m;
  m.header.type = type;
  m.header.id = id;
  m.header.sequence = sequence;
  m.body = std::move(body);
  return hip::encode_message(m);
}

TEST(HartIpServer, AnswersGarbageDatagramsWithErrorsAndServesAGoodClientAfterwards) {
  tolvis::links::HartIpServerOptions options;
  options.max_message = 300;
  ServedSimulator served(options);
  Socket raw(SOCK_DGRAM);
  raw.connect_to(served.port());
  const auto initiate = hip::encode_session_initiate({1, 10s});
  auto frame = identify_request();
  struct Case {
    const char* what;
    protocol::Bytes bytes;
    std::uint8_t type, status;
  };
  const Case cases[] = {
      {"a PDU before the session", message(hip::message_id::pdu, 1, frame), hip::message_type::error,
       hip::status::no_session},
      {"a short header", {1, 0, 3}, hip::message_type::error, hip::status::too_few_bytes},
      {"a byte count below the header", {1, 0, 3, 0, 0, 2, 0, 4}, hip::message_type::error, hip::status::too_few_bytes},
      {"a byte count beyond the datagram",
       {1, 0, 3, 0, 0, 3, 0, 40, 1},
       hip::message_type::error,
       hip::status::too_few_bytes},
      {"a datagram beyond the largest message", protocol::Bytes(400, 0x55), hip::message_type::error,
       hip::status::message_too_long},
      {"another version", {2, 0, 0, 0, 0, 4, 0, 8}, hip::message_type::error, hip::status::version_unsupported},
      {"a short session initiate", message(hip::message_id::session_initiate, 5, {1, 0}), hip::message_type::error,
       hip::status::too_few_bytes},
      {"an unknown master type", message(hip::message_id::session_initiate, 6, {7, 0, 0, 0x27, 0x10}),
       hip::message_type::error, hip::status::invalid_selection},
      {"the session initiate", message(hip::message_id::session_initiate, 7, initiate), hip::message_type::response,
       hip::status::success},
      {"a second session initiate", message(hip::message_id::session_initiate, 8, initiate), hip::message_type::error,
       hip::status::session_exists},
      {"an unknown message id", message(99, 9), hip::message_type::error, hip::status::unknown_message},
      {"a PDU that is no frame", message(hip::message_id::pdu, 10, {0xFF, 0xFF, 0x02, 0x80}), hip::message_type::nak,
       hip::status::malformed_pdu},
      {"a response frame as PDU",
       message(hip::message_id::pdu, 11,
               protocol::encode_frame({protocol::FrameKind::response, protocol::Address::polling(0), 0, {0, 0}})),
       hip::message_type::nak, hip::status::malformed_pdu},
      {"a PDU to a polling address without device", message(hip::message_id::pdu, 12, identify_request(9)),
       hip::message_type::nak, hip::status::device_silent},
      {"a good PDU", message(hip::message_id::pdu, 13, frame), hip::message_type::response, hip::status::success},
      {"a PDU to another device's unique address",
       message(hip::message_id::pdu, 14,
               protocol::encode_frame({protocol::FrameKind::request, protocol::Address::of_device(17, 14, 99), 0, {}})),
       hip::message_type::nak, hip::status::wrong_address},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = answer_to(raw, c.bytes);
    EXPECT_EQ(answer.header.type, c.type);
    EXPECT_EQ(answer.header.status, c.status);
    if (c.bytes.size() >= 8 && c.bytes[0] == 1) {
      EXPECT_EQ(answer.header.sequence, c.bytes[4] << 8 | c.bytes[5]);
    }
  }
  // A response or a publish sent to the server is no request: no answer.
  raw.send(message(hip::message_id::keep_alive, 15, {}, hip::message_type::response));
  EXPECT_EQ(answer_to(raw, message(hip::message_id::keep_alive, 16)).header.sequence, 16);

  HartIpClient good(client_options(served.port(), false));
  EXPECT_TRUE(identifies_transmitter(good.transact(identify_request())));
}

TEST(HartIpServer, AMalformedTcpMessageEndsThatConnectionOnlyAndTheServerGoesOn) {
  ServedSimulator served;
  Socket raw(SOCK_STREAM);
  raw.connect_to(served.port());
  // A byte count smaller than the header: the stream cannot be followed.
  raw.send({1, 0, 3, 0, 0, 1, 0, 3, 0xAA, 0xBB});
  const auto answer = hip::decode_message(raw.receive());
  EXPECT_EQ(answer.header.type, hip::message_type::error);
  EXPECT_EQ(answer.header.status, hip::status::too_few_bytes);
  EXPECT_TRUE(raw.receive().empty());  // closed by the server

  // A message longer than the server takes ends its connection too.
  Socket greedy(SOCK_STREAM);
  greedy.connect_to(served.port());
  greedy.send({1, 0, 3, 0, 0, 2, 0xFF, 0xFF});
  EXPECT_EQ(hip::decode_message(greedy.receive()).header.status, hip::status::message_too_long);

  HartIpClient good(client_options(served.port(), true));
  EXPECT_TRUE(identifies_transmitter(good.transact(identify_request())));
}

TEST(HartIpServer, AnIdleSessionRunsOffItsTimer) {
  tolvis::links::HartIpServerOptions options;
  options.min_inactivity = 20ms;
  options.sweep_interval = 5ms;
  ServedSimulator served(options);
  Socket raw(SOCK_DGRAM);
  raw.connect_to(served.port());
  const auto granted =
      answer_to(raw, message(hip::message_id::session_initiate, 1, hip::encode_session_initiate({1, 1ms})));
  EXPECT_EQ(granted.header.status, hip::status::nearest_value);
  EXPECT_EQ(hip::decode_session_initiate(granted.body).inactivity, 20ms);
  ASSERT_TRUE(served.wait_for_log("timed out, inactivity timer ran off", 5s));
  EXPECT_EQ(answer_to(raw, message(hip::message_id::pdu, 2, identify_request())).header.status,
            hip::status::no_session);
}

// --- the client against answers that do not fit

TEST(HartIpClient, SkipsPublishedAndLateMessagesAndRefusesAWrongSequenceNumber) {
  const auto reply = protocol::encode_frame({protocol::FrameKind::response,
                                             protocol::Address::polling(0),
                                             0,
                                             {0, 0, 254, 17, 14, 5, 5, 1, 2, 8, 0, 1, 2, 3}});
  std::atomic<int> pdus{0};
  ScriptedUdpServer fake([&](const hip::Message& request) -> std::vector<protocol::Bytes> {
    const auto& h = request.header;
    if (h.id == hip::message_id::session_initiate) return {ScriptedUdpServer::respond(request, request.body)};
    if (h.id != hip::message_id::pdu) return {ScriptedUdpServer::respond(request, {})};
    if (++pdus == 1) {
      // A burst message and a late answer to an earlier try come first.
      const auto burst =
          protocol::encode_frame({protocol::FrameKind::burst, protocol::Address::polling(0), 1, {0, 0, 7, 0, 0, 0, 0}});
      return {ScriptedUdpServer::respond(request, burst, hip::message_type::publish, 0),
              ScriptedUdpServer::respond(request, {0xFF}, hip::message_type::response,
                                         static_cast<std::uint16_t>(h.sequence - 1)),
              ScriptedUdpServer::respond(request, reply)};
    }
    return {ScriptedUdpServer::respond(request, reply, hip::message_type::response,
                                       static_cast<std::uint16_t>(h.sequence + 100))};
  });
  HartIpClient client(client_options(fake.port(), false));
  EXPECT_EQ(client.transact(identify_request()), reply);
  try {
    client.transact(identify_request());
    FAIL() << "an answer with another sequence number taken";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("carries sequence number"), std::string::npos) << e.what();
  }
}

TEST(HartIpClient, RefusesWhatIsNoHartIpAndAnErrorAnswer) {
  ScriptedUdpServer fake([&](const hip::Message& request) -> std::vector<protocol::Bytes> {
    if (request.header.id == hip::message_id::session_initiate)
      return {ScriptedUdpServer::respond(request, request.body)};
    if (request.header.id == hip::message_id::keep_alive)
      return {ScriptedUdpServer::respond(request, {}, hip::message_type::error)};
    return {{0x47, 0x45, 0x54, 0x20, 0x2F}};  // not HART-IP at all
  });
  auto options = client_options(fake.port(), false);
  options.reply_timeout = 5s;  // a bound, not a pace: each answer comes at once
  HartIpClient client(options);
  try {
    client.transact(identify_request());
    FAIL() << "garbage taken as an answer";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("no HART-IP message"), std::string::npos) << e.what();
  }
  try {
    client.keep_alive();
    FAIL() << "an error answer taken";
  } catch (const LinkError& e) {
    EXPECT_NE(std::string(e.what()).find("the server refuses the keep-alive"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace links_test

namespace links_test {
namespace {

TEST(HartIpClient, OpensANewSessionWhenTheServerHasClosedItsOwn) {
  std::atomic<int> initiates{0}, pdus{0};
  const auto reply = protocol::encode_frame({protocol::FrameKind::response,
                                             protocol::Address::polling(0),
                                             0,
                                             {0, 0, 254, 17, 14, 5, 5, 1, 2, 8, 0, 1, 2, 3}});
  ScriptedUdpServer fake([&](const hip::Message& request) -> std::vector<protocol::Bytes> {
    if (request.header.id == hip::message_id::session_initiate) {
      ++initiates;
      return {ScriptedUdpServer::respond(request, request.body)};
    }
    if (request.header.id != hip::message_id::pdu) return {ScriptedUdpServer::respond(request, {})};
    if (++pdus == 1) {
      hip::Message error;
      error.header = {
          1, hip::message_type::error, hip::message_id::pdu, hip::status::no_session, request.header.sequence, 8};
      return {hip::encode_message(error)};
    }
    return {ScriptedUdpServer::respond(request, reply)};
  });
  tolvis::links::HartIpClient client(client_options(fake.port(), false));
  EXPECT_EQ(client.transact(identify_request()), reply);
  EXPECT_EQ(initiates, 2);
  EXPECT_EQ(pdus, 2);
}

}  // namespace
}  // namespace links_test
