// The work a host does to learn the device: every Init operation and one
// Compute for every registered item, with the unit-parameter commands built
// at each index of `variable_array_index`.
#pragma once

#include <vector>

#include "host/host.h"
#include "platform/hostlib/model.h"

namespace bench {

struct FullModel {
  platform::hostlib::Model model;
  // How many unit-parameter commands were built, one per index value. Like
  // the host's session, the build uses a fresh command object for each and
  // lets it go once its layout is known; the model keeps one object per
  // registered item.
  std::size_t indexed_builds = 0;
};

FullModel build_full_model(const host::Ptr<host::IDDDataModel>& data_model);

// The same number and kinds of host objects, created and filled with the
// values of `built` but without any server logic: the floor that the full
// model is measured against. `indexed_commands` are the unit-parameter
// commands as built at each index, copied (and let go) like the build does.
FullModel copy_model(const FullModel& built, const std::vector<host::Ptr<host::IDDHartCommand>>& indexed_commands);

// The unit-parameter commands at each index, kept, for the floor to copy.
std::vector<host::Ptr<host::IDDHartCommand>> indexed_commands(const host::Ptr<host::IDDDataModel>& data_model,
                                                              const FullModel& built);

// Host objects created, by class, while `work` runs.
struct ObjectCensus {
  std::size_t objects = 0;
  std::size_t calls = 0;
};
template <class Work>
ObjectCensus census(Work&& work);

}  // namespace bench

#include "platform/hostlib/recorder.h"

template <class Work>
bench::ObjectCensus bench::census(Work&& work) {
  platform::hostlib::RecordingScope scope;
  work();
  ObjectCensus c;
  for (const auto& call : platform::hostlib::recorder().calls()) {
    if (call.operation == "new")
      ++c.objects;
    else
      ++c.calls;
  }
  return c;
}
