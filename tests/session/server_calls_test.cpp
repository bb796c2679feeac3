// What a run asks of the server: a command is described when it is first
// needed, at the element indexes actually used, and a description is built
// again only when a variable that the server read while building it holds
// another value now. The counts are facts of the description and of the
// session's plan, so they are asserted exactly.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "server/dd_data_model.h"
#include "sim/in_process_transport.h"
#include "sim/transmitter.h"
#include "tolvis/session/command_routes.h"
#include "tolvis/session/device_session.h"

namespace {

using host::Ptr;

// The server's data model, counting the builds that the host asks for.
class CountingModel final : public server::DDDataModel {
 public:
  Ptr<host::IDDHartCommand> ComputeCmdAttrs(Ptr<host::IDDKernel> kernel, Ptr<host::IDDHartComponentModel> cm,
                                            const std::string& name, Ptr<host::IDDHartCommand>& obj) override {
    ++commands;
    ++command_builds[name];
    return DDDataModel::ComputeCmdAttrs(std::move(kernel), std::move(cm), name, obj);
  }
  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel> kernel, Ptr<host::IDDHartComponentModel> cm,
                                         const std::string& name, Ptr<host::IDDVariable>& obj) override {
    ++variables;
    return DDDataModel::ComputeVarAttrs(std::move(kernel), std::move(cm), name, obj);
  }
  int commands = 0, variables = 0;
  std::map<std::string, int> command_builds;
};

struct Counted {
  std::shared_ptr<CountingModel> model = std::make_shared<CountingModel>();
  std::shared_ptr<sim::Transmitter> device = std::make_shared<sim::Transmitter>([] { return 0.0; });
  tolvis::session::DeviceSession session{tolvis::session::ServerConnection{nullptr, model, nullptr},
                                         sim::in_process_transport(device)};
};

// `tolvis read measured_parameter`: identify (command 0), find the READ
// command carrying the value without an index (1), read what its display
// follows (`format`, by the element of 142 that carries it), show it. Each
// of the 29 commands is described once, for its number and what it names;
// 142 once more at the element read; no other element of an indexed
// command is built. (Laying every command out at every element made 132
// and 70.)
TEST(ServerCalls, ReadingOneValueDescribesEachCommandOnceAndOnlyTheElementRead) {
  Counted run;
  run.session.read_for_display("measured_parameter");
  EXPECT_EQ(run.session.show("measured_parameter"), "1.0000 bar");
  EXPECT_EQ(run.model->commands, 30);
  EXPECT_EQ(run.model->variables, 34);
  EXPECT_EQ(run.model->command_builds.size(), 29u);
  for (const auto& [name, builds] : run.model->command_builds)
    EXPECT_EQ(builds, name == "read_display_format" ? 2 : 1) << name;
}

// A description follows the index variable it was built with: the same
// element again is served from what was built, another element is built.
TEST(ServerCalls, AnIndexedCommandIsBuiltOncePerElementUsed) {
  Counted run;
  run.session.write("variable_array_index", "116");
  run.session.layout(144);
  const int after_first = run.model->commands;
  run.session.layout(144);
  EXPECT_EQ(run.model->commands, after_first) << "the same element: no new build";
  EXPECT_EQ(run.session.layout(144).transaction(1)->reply.fields.back().variable, "low_sensor_cal");
  run.session.write("variable_array_index", "162");
  EXPECT_EQ(run.session.layout(144).transaction(1)->reply.fields.back().variable, "user_text");
  EXPECT_EQ(run.model->commands, after_first + 1) << "another element: one build";
}

// Looking at the commands without an index first and at an element only
// where it may carry the variable finds the routes that looking at every
// element finds, for every variable. Each variable is asked of new routes,
// so that no earlier question has laid out what it needs.
TEST(ServerCalls, RoutesFoundAsNeededAreTheRoutesOfEveryElement) {
  Counted lazy, whole;
  tolvis::session::CommandRoutes scanned(whole.session.model());
  EXPECT_TRUE(scanned.layout_problems().empty()) << "every element laid out first";
  const auto same = [](const tolvis::session::Route* a, const tolvis::session::Route* b) {
    if (!a || !b) return a == b;
    return std::tie(a->command, a->transaction, a->selector, a->selector_value) ==
           std::tie(b->command, b->transaction, b->selector, b->selector_value);
  };
  const tolvis::session::Selection element_116{"variable_array_index", 116};
  std::size_t visited = 0, readable = 0;
  for (const auto& item : lazy.session.model().component_model->item_table->items) {
    const auto ref = item->ItemRef();
    if (!ref || ref->Kind() != host::kind_variable) continue;
    const auto name = ref->Name();
    SCOPED_TRACE(name);
    tolvis::session::CommandRoutes asked(lazy.session.model());
    ++visited;
    readable += asked.read_route(name) ? 1 : 0;
    EXPECT_TRUE(same(asked.read_route(name), scanned.read_route(name)));
    EXPECT_TRUE(same(asked.read_route(name, &element_116), scanned.read_route(name, &element_116)));
    EXPECT_TRUE(same(asked.write_route(name), scanned.write_route(name)));
    EXPECT_EQ(asked.read_routes(name).size(), scanned.read_routes(name).size());
  }
  EXPECT_EQ(visited, 88u);
  EXPECT_GT(readable, 40u);
}

}  // namespace
