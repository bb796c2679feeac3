#include "sim/in_process_transport.h"

#include <stdexcept>

#include "sim/pretence.h"

namespace sim {

namespace {

class InProcessTransport final : public protocol::Transport {
 public:
  explicit InProcessTransport(std::shared_ptr<Transmitter> device) : device_(std::move(device)) {}
  protocol::Bytes transact(const protocol::Bytes& request) override {
    if (const auto& pretence = device_->faults().pretence) return pretend_answer(*device_, *pretence, request);
    return device_->answer(request);
  }

 private:
  std::shared_ptr<Transmitter> device_;
};

}  // namespace

std::shared_ptr<protocol::Transport> in_process_transport(std::shared_ptr<Transmitter> device) {
  if (!device) throw std::invalid_argument("in_process_transport: no device");
  return std::make_shared<InProcessTransport>(std::move(device));
}

}  // namespace sim
