// Reading, writing and showing through the device session.
#include <gtest/gtest.h>

#include "tests/host_engine/fixture.h"

namespace {

using host_engine_test::OnSimulatedDevice;

class Session : public OnSimulatedDevice {};

TEST_F(Session, ConnectLearnsTheUniqueAddressByCommandZero) {
  session.connect();
  ASSERT_TRUE(session.device_address());
  EXPECT_EQ(session.device_address()->device_id, state().device_id);
  EXPECT_EQ(line->commands(), std::vector<int>{0});
  EXPECT_FALSE(hart::decode_frame(line->sent[0]).address.unique) << "command 0 goes to the polling address";
  EXPECT_EQ(value("device_id"), host::Value(std::int32_t(0x01E240)));
}

TEST_F(Session, ReadsThePrimaryVariable) {
  const auto v = session.read("measured_parameter");
  EXPECT_EQ(v, host::Value(1.0f));
  EXPECT_EQ(session.show("measured_parameter"), "1 bar");
}

}  // namespace
