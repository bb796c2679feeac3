// The one exchanger, against frames written out from the HART data-link
// layout: the request on the line, retries of a missing or damaged answer,
// and a reply from another device or to another command refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/wire.h"
#include "tolvis/links/exchanger.h"

namespace {

using tolvis::links::Exchanger;

// Command 0 to polling address 0 with 5 preambles, and the transmitter's
// reply (manufacturer 17, device type 14, device id 0x01E240).
const char* const identify = "FF FF FF FF FF 02 80 00 00 82";
const char* const identity = "FF FF FF FF FF 06 80 00 0E 00 20 FE 11 0E 05 05 01 02 08 00 01 E2 40 E1";

protocol::Bytes hex(const char* text) {
  protocol::Bytes bytes;
  for (std::string_view rest = text; !rest.empty();) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(rest.substr(0, 2)), nullptr, 16)));
    rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
  }
  return bytes;
}

// Answers each request with the next of its replies (empty: silence) and
// keeps what it was sent.
class Scripted final : public protocol::Transport {
 public:
  explicit Scripted(std::deque<protocol::Bytes> replies) : replies_(std::move(replies)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    sent.push_back(request);
    if (replies_.empty()) return {};
    auto reply = replies_.front();
    replies_.pop_front();
    return reply;
  }
  std::vector<protocol::Bytes> sent;

 private:
  std::deque<protocol::Bytes> replies_;
};

const protocol::Frame request{protocol::FrameKind::request, protocol::Address::polling(0), 0, {}};

TEST(Exchanger, AsksAgainAfterSilenceAndADamagedAnswer) {
  auto damaged = hex(identity);
  damaged.back() ^= 0x01;  // the check byte
  auto line = std::make_shared<Scripted>(std::deque<protocol::Bytes>{{}, damaged, hex(identity)});
  Exchanger exchanger(line, {5, 2, {}});
  const auto reply = exchanger.exchange(request, "identify");
  ASSERT_EQ(line->sent.size(), 3u);
  for (const auto& sent : line->sent) EXPECT_EQ(protocol::to_hex(sent), identify);
  EXPECT_EQ(reply.command, 0);
  EXPECT_EQ(reply.data.size(), 14u);
  EXPECT_EQ(exchanger.exchanges(), 3u);
  EXPECT_EQ(exchanger.bytes(), 3 * hex(identify).size() + 2 * hex(identity).size());
}

TEST(Exchanger, NamesWhatWentWrong) {
  auto other_address = hex(identity);
  other_address[6] = 0x81;       // polling address 1
  other_address.back() ^= 0x01;  // the check byte follows
  struct Case {
    std::deque<protocol::Bytes> replies;
    const char* message;
    bool no_answer;
  };
  const Case cases[] = {
      {{}, "identify: device does not answer (3 tries)", true},
      {{other_address}, "identify: the answer comes from another address than the one asked", false},
      {{hex(identify)}, "identify: the answer is no response frame", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Exchanger exchanger(std::make_shared<Scripted>(c.replies), {5, 2, {}});
    try {
      exchanger.exchange(request, "identify");
      ADD_FAILURE() << "no error";
    } catch (const tolvis::links::NoAnswer& e) {
      EXPECT_TRUE(c.no_answer);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const tolvis::links::BadReply& e) {
      EXPECT_FALSE(c.no_answer);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A write or command goes out once: with its answer lost or damaged the
// device may have carried it out, and a second one could repeat a trim.
TEST(Exchanger, AWriteWhoseAnswerIsLostOrDamagedIsNotSentAgain) {
  auto damaged = hex(identity);
  damaged.back() ^= 0x01;
  struct Case {
    protocol::Bytes reply;
    const char* message;
  };
  const Case cases[] = {
      {{},
       "write: no answer; whether the device carried the request out is unknown, so it was not sent again"},
      {damaged,
       "write: a damaged answer (wrong check byte: E0 instead of E1); whether the device carried the request out is unknown, so it "
       "was not sent again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto line = std::make_shared<Scripted>(std::deque<protocol::Bytes>{c.reply, hex(identity)});
    Exchanger exchanger(line, {5, 2, {}});
    try {
      exchanger.exchange(request, "write", tolvis::links::Resend::never);
      ADD_FAILURE() << "no error";
    } catch (const tolvis::links::UnknownOutcome& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    ASSERT_EQ(line->sent.size(), 1u);
    EXPECT_EQ(protocol::to_hex(line->sent[0]), identify);
  }
}

TEST(Exchanger, RefusesPreamblesOutsideTheFramesBounds) {
  for (const std::size_t preambles : {protocol::min_preambles - 1, protocol::max_preambles + 1}) {
    auto line = std::make_shared<Scripted>(std::deque<protocol::Bytes>{});
    Exchanger exchanger(line, {preambles, 0, {}});
    EXPECT_THROW(exchanger.exchange(request, "identify"), tolvis::links::LinkError);
    EXPECT_TRUE(line->sent.empty());
  }
}

}  // namespace
