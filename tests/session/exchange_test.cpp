// The HART PDU between the session and the device: exact frames, the
// checks of a reply, retries, and how each fault of the line or the device
// reaches the user.
#include <gtest/gtest.h>

#include <functional>

#include "sim/in_process_transport.h"
#include "tests/session/fixture.h"

namespace {

using host_engine_test::OnSimulatedDevice;

std::string message_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const tolvis::session::SessionError& e) {
    return e.what();
  }
  return "no SessionError";
}

#define EXPECT_CONTAINS(text, part)                          \
  do {                                                       \
    const std::string text_ = (text);                        \
    EXPECT_NE(text_.find(part), std::string::npos) << text_; \
  } while (false)
#define EXPECT_MESSAGE(call, part) EXPECT_CONTAINS(message_of([&] { call; }), part)

class Frames : public OnSimulatedDevice {};

TEST_F(Frames, ExactBytesOnTheLine) {
  session.read("measured_parameter");
  ASSERT_EQ(line->sent.size(), 2u);
  // Command 0 to polling address 0, primary master: short frame, no data.
  EXPECT_EQ(protocol::to_hex(line->sent[0]), "FF FF FF FF FF 02 80 00 00 82");
  // Command 1 to the unique address 17 / 14 / 01E240 that command 0 gave.
  EXPECT_EQ(protocol::to_hex(line->sent[1]), "FF FF FF FF FF 82 91 0E 01 E2 40 01 00 BF");
  EXPECT_EQ(protocol::to_hex(session.request_frame(1, 0)), protocol::to_hex(line->sent[1]));
  // Its answer: status 00 00, unit 7 (bar), 1.0 bar.
  EXPECT_EQ(protocol::to_hex(line->received[1]), "FF FF FF FF FF 86 91 0E 01 E2 40 01 07 00 00 07 3F 80 00 00 04");
}

TEST_F(Frames, TagAndDateInTheRequestOfCommand18) {
  session.read("date");  // command 13 brings tag, descriptor and date
  const auto frame = protocol::decode_frame(session.request_frame(18, 0));
  ASSERT_EQ(frame.data.size(), 21u);
  EXPECT_EQ(protocol::to_hex(std::span(frame.data).first(6)), "41 4B 71 C3 18 20");  // "PT-101  "
  EXPECT_EQ(protocol::to_hex(std::span(frame.data).last(3)), "0F 06 7C");            // 15 June 2024
}

TEST_F(Frames, ARequestFrameNeedsTheDeviceAddressAndTheHostsValues) {
  EXPECT_MESSAGE(session.request_frame(1, 0), "not connected");
  session.connect();
  EXPECT_MESSAGE(session.request_frame(34, 0), "pressure_damping has no value");
  EXPECT_TRUE(line->sent.size() == 1) << "building a frame sends nothing";
}

// A transport that lets a test tamper with what the device answers.
class Tampering final : public protocol::Transport {
 public:
  Tampering(std::shared_ptr<sim::Transmitter> device, std::function<protocol::Bytes(protocol::Bytes)> change)
      : device_(std::move(device)), change_(std::move(change)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override { return change_(device_->answer(request)); }

 private:
  std::shared_ptr<sim::Transmitter> device_;
  std::function<protocol::Bytes(protocol::Bytes)> change_;
};

protocol::Bytes re_encoded(const protocol::Bytes& reply, const std::function<void(protocol::Frame&)>& change) {
  auto frame = protocol::decode_frame(reply);
  change(frame);
  return protocol::encode_frame(frame);
}

class Faults : public OnSimulatedDevice {
 protected:
  // A session whose device answers through `change` once connected.
  std::string read_through(const std::function<void(protocol::Frame&)>& change) {
    bool connected = false;
    auto transport = std::make_shared<Tampering>(
        device, [&](protocol::Bytes reply) { return connected && !reply.empty() ? re_encoded(reply, change) : reply; });
    tolvis::session::DeviceSession tampered(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), transport,
                                            options());
    tampered.connect();
    connected = true;
    const auto message = message_of([&] { tampered.read("measured_parameter"); });
    EXPECT_EQ(tampered.show("measured_parameter"), "(no value)") << "nothing of a refused answer is stored";
    return message;
  }
};

TEST_F(Faults, EachFaultIsAClearErrorAndStoresNothing) {
  struct Case {
    const char* what;
    std::function<void(sim::Faults&)> fault;
    const char* says;
    std::size_t frames_sent;  // after the connection
  };
  const Case cases[] = {
      {"silence, asked three times", [](sim::Faults& f) { f.no_answer = true; }, "device does not answer (3 tries)", 3},
      {"a damaged frame, asked three times", [](sim::Faults& f) { f.wrong_check_byte = true; }, "wrong check byte", 3},
      {"a communication error, named",
       [](sim::Faults& f) {
         f.communication_error = protocol::comm_error::vertical_parity | protocol::comm_error::framing;
       },
       "communication error: vertical parity error, framing error (0x50)", 1},
      {"a refusal by its response code", [](sim::Faults& f) { f.response_codes[1] = 16; },
       "refused: Access restricted (response code 16)", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto faulty = std::make_shared<sim::Transmitter>([] { return 0.0; });
    auto seen = std::make_shared<host_engine_test::Line>();
    tolvis::session::SessionOptions o;
    o.trace = [seen](bool sent, const protocol::Bytes& frame) {
      (sent ? seen->sent : seen->received).push_back(frame);
    };
    tolvis::session::DeviceSession s(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                     sim::in_process_transport(faulty), o);
    s.connect();
    seen->clear();
    c.fault(faulty->faults());
    EXPECT_MESSAGE(s.read("measured_parameter"), c.says);
    EXPECT_EQ(seen->sent.size(), c.frames_sent);
    EXPECT_EQ(s.show("measured_parameter"), "(no value)");
  }
}

TEST_F(Faults, AnAnswerThatDoesNotFitIsRefused) {
  EXPECT_EQ(read_through([](protocol::Frame& f) { f.data.pop_back(); }),
            "command 1 (read_pv), transaction 0: malformed reply: a reply of 6 data bytes where its layout has 7");
  EXPECT_EQ(read_through([](protocol::Frame& f) { f.data.push_back(0); }),
            "command 1 (read_pv), transaction 0: malformed reply: a reply of 8 data bytes where its layout has 7");
  EXPECT_CONTAINS(read_through([](protocol::Frame& f) { f.command = 2; }), "the answer is one to command 2");
  EXPECT_CONTAINS(read_through([](protocol::Frame& f) { f.address.device_id ^= 1; }), "another address");
  EXPECT_CONTAINS(read_through([](protocol::Frame& f) { f.kind = protocol::FrameKind::burst; }), "no response frame");
}

TEST_F(Faults, AnAnswerLostOnceIsAskedAgain) {
  int answers = 0;
  auto transport = std::make_shared<Tampering>(device, [&](protocol::Bytes reply) {
    return ++answers == 2 ? protocol::Bytes{} : reply;  // the first answer after connecting is lost
  });
  tolvis::session::DeviceSession lossy(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT), transport, options());
  EXPECT_EQ(lossy.read("measured_parameter"), host::Value(1.0f));
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 1, 1}));
}

TEST_F(Faults, AWarningWithoutDataStoresTheStatusOnly) {
  device->faults().response_codes[1] = 8;
  const auto result = session.exchange(1, 0);
  EXPECT_EQ(result.response_code, 8);
  EXPECT_EQ(result.response_text, "Update fail");
  EXPECT_FALSE(result.refused) << "8 is a warning for command 1";
  EXPECT_TRUE(result.stored.empty());
  EXPECT_EQ(value("response_code"), host::Value(std::int32_t{8}));
  EXPECT_TRUE(value("measured_parameter").is_empty());
}

// A warning without data brings no value: what the host held is no longer
// taken as read, and `read` says what the device said.
TEST_F(Faults, AWarningWithoutDataIsNoFreshValue) {
  EXPECT_EQ(session.read("measured_parameter"), host::Value(1.0f));
  device->faults().response_codes[1] = 8;
  EXPECT_MESSAGE(session.read_again("measured_parameter"),
                 "command 1 (read_pv): Update fail (response code 8): the device sent no value of measured_parameter");
  EXPECT_EQ(session.freshness("measured_parameter").source, tolvis::session::Freshness::Source::stale);
  // Not taken from the cache either: the next read asks the device again.
  line->clear();
  EXPECT_MESSAGE(session.read("measured_parameter"), "Update fail");
  EXPECT_EQ(line->commands(), std::vector<int>{1});
  device->faults().response_codes.erase(1);
  EXPECT_EQ(session.read("measured_parameter"), host::Value(1.0f));
}

// What is there on the line is read: a stray byte after a whole reply does
// not make it unreadable; a byte count one too small is named as such.
TEST_F(Faults, AStrayByteAfterTheReplyOrAByteCountOneShort) {
  const auto session_through = [&](std::function<protocol::Bytes(protocol::Bytes)> change) {
    return std::make_unique<tolvis::session::DeviceSession>(tolvis::session::connect_server(TOLVIS_SERVER_OBJECT),
                                                            std::make_shared<Tampering>(device, std::move(change)),
                                                            options());
  };
  auto stray = session_through([](protocol::Bytes reply) {
    reply.push_back(0x00);
    return reply;
  });
  EXPECT_EQ(stray->read("measured_parameter"), host::Value(1.0f));
  EXPECT_EQ(line->commands(), (std::vector<int>{0, 1})) << "no retries";

  bool connected = false;
  auto short_count = session_through([&](protocol::Bytes reply) {
    if (!connected) return reply;
    const std::size_t start = 5, count_at = 5 + 1 + 5 + 1;  // preambles, delimiter, long address, command
    reply[count_at] -= 1;
    reply.back() = protocol::check_byte(std::span(reply).subspan(start, reply.size() - 1 - start));
    return reply;
  });
  short_count->connect();
  connected = true;
  EXPECT_MESSAGE(short_count->read("measured_parameter"),
                 "the last: byte count 6 where 7 data bytes precede the frame's check byte");
}

TEST_F(Faults, AnotherDeviceAtThePollingAddressIsNotTakenForTheTransmitter) {
  state().device_type = 15;
  session.connect();  // any HART device is identified
  EXPECT_FALSE(session.covered());
  EXPECT_MESSAGE(session.read("measured_parameter"),
                 "the device is Orvatek (17), device type 0x0F, device revision 1, universal revision 5, device id "
                 "0x01E240, not the Orvatek TENSIVO M (manufacturer 17, device type 0x0E, device revision 1)");
  // Nothing of its identity went into the description's variables, and
  // nothing but command 0 was sent.
  EXPECT_TRUE(value("device_type").is_empty());
  EXPECT_EQ(line->commands(), std::vector<int>{0});
}

TEST_F(Faults, CommandsAndTransactionsTheDescriptionDoesNotHave) {
  EXPECT_MESSAGE(session.exchange(200, 0), "has no command 200");
  EXPECT_MESSAGE(session.exchange(1, 2), "command 1 (read_pv) has no transaction 2 (it has 0)");
  session.write("variable_array_index", "1");
  EXPECT_MESSAGE(session.exchange(144, 3), "has no transaction 3 (it has 1, 2)");
}

TEST_F(Faults, AnIndexVariableMustSelectAnElement) {
  EXPECT_MESSAGE(session.exchange(144, 1), "the index variable variable_array_index holds no value");
  auto index = session.model().component_model->item_table->find("variable_array_index", host::kind_variable);
  index->AsVariable()->SetValue(host::Value(std::int32_t{3}));
  EXPECT_MESSAGE(session.exchange(144, 1), "selects no element (allowed: 1, 2, 5, 8, 9, 32,");
  EXPECT_EQ(line->commands(), std::vector<int>{0}) << "nothing but the identification was sent";
}

}  // namespace
