// What a HART-IP server sends a client: datagrams, and a TCP stream in
// pieces of any size, judged against the request the client waits for.
#include "fuzz/fuzz.h"
#include "protocol/hart_ip.h"
#include "tolvis/links/hart_ip_client.h"

namespace hip = protocol::hart_ip;

namespace {

void look_at(const hip::Message& message, std::uint16_t sequence, std::uint8_t id) {
  tolvis::links::judge(message.header, sequence, id);
  hip::describe(message.header);
  if (message.header.id == hip::message_id::session_initiate) {
    try {
      hip::decode_session_initiate(message.body);
    } catch (const hip::MessageError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input(data, size);
  const auto id = static_cast<std::uint8_t>(input.byte() & 0x03);
  const auto sequence = static_cast<std::uint16_t>(input.byte() << 8 | input.byte());
  const auto piece = static_cast<std::size_t>(input.byte() % 64 + 1);
  const auto rest = input.rest();

  // One datagram.
  try {
    look_at(hip::decode_message(rest), sequence, id);
  } catch (const hip::MessageError&) {
  }

  // A stream, in pieces.
  hip::MessageStream stream(8192);
  try {
    for (std::size_t at = 0; at < rest.size(); at += piece) {
      stream.feed(rest.subspan(at, std::min(piece, rest.size() - at)));
      while (const auto message = stream.next()) look_at(*message, sequence, id);
    }
  } catch (const hip::MessageError&) {
  }
  return 0;
}
