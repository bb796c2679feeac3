// What clients send a HART-IP server: messages one after another (each
// preceded here by its length), answered with the simulated transmitter
// behind the server. Every answer is a HART-IP message.
#include <cstdlib>
#include <memory>

#include "fuzz/fuzz.h"
#include "protocol/hart_ip.h"
#include "sim/transmitter.h"
#include "tolvis/links/hart_ip_server.h"

namespace hip = protocol::hart_ip;

namespace {

// The device behind the server, fresh for each input.
class Device final : public protocol::Transport {
 public:
  protocol::Bytes transact(const protocol::Bytes& request) override { return transmitter->answer(request); }
  std::unique_ptr<sim::Transmitter> transmitter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto device = std::make_shared<Device>();
  static tolvis::links::HartIpServer server = [] {
    tolvis::links::HartIpServerOptions options;
    options.port = 0;
    options.max_message = 512;
    return tolvis::links::HartIpServer(device, options);
  }();
  device->transmitter = std::make_unique<sim::Transmitter>([] { return 0.0; });
  // A session close first, so that no session carries over from the last input.
  server.answer(hip::encode_message({{1, hip::message_type::request, hip::message_id::session_close, 0, 0, 8}, {}}));

  fuzz::Input input(data, size);
  while (!input.empty()) {
    const auto length = static_cast<std::size_t>(input.byte());
    const auto message = input.take(length);
    const auto answer = server.answer(message);
    if (answer.empty()) continue;
    try {
      hip::decode_message(answer);
    } catch (const hip::MessageError&) {
      std::abort();
    }
  }
  return 0;
}
