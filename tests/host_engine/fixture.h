// A device session over the simulated transmitter, with every frame on the
// line kept for the test to look at.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/host/device_session.h"
#include "protocol/frame.h"
#include "sim/transmitter.h"

namespace host_engine_test {

struct Line {
  std::vector<hart::Bytes> sent, received;

  // The command numbers of the frames sent, in order.
  std::vector<int> commands() const {
    std::vector<int> out;
    for (const auto& frame : sent) out.push_back(hart::decode_frame(frame).command);
    return out;
  }
  void clear() {
    sent.clear();
    received.clear();
  }
};

class OnSimulatedDevice : public ::testing::Test {
 protected:
  host_app::SessionOptions options() {
    host_app::SessionOptions o;
    o.trace = [line = line](bool sent, const hart::Bytes& frame) {
      (sent ? line->sent : line->received).push_back(frame);
    };
    return o;
  }

  sim::DeviceState& state() { return device->state(); }
  host::Value value(const std::string& name) {
    return session.model().component_model->item_table->find(name, host::kind_variable)->AsVariable()->Value();
  }

  double now = 0;  // the device's clock: time stands still unless a test moves it
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([this] { return now; });
  std::shared_ptr<Line> line = std::make_shared<Line>();
  host_app::DeviceSession session{host_app::connect_server(TOLVIS_SERVER_OBJECT), host_app::simulated_transport(device),
                                  options()};
};

}  // namespace host_engine_test
