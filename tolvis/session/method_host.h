// Hosting the server's methods: the method runtime installed once on the
// model, each run with its own user and its own working values; the
// method's exchanges go to the device link that the host hands in.
#pragma once

#include <memory>
#include <string>

#include "platform/hostlib/method_runtime.h"
#include "platform/hostlib/model.h"

namespace tolvis::session {

class MethodHost {
 public:
  // `model` must outlive this object; `services.ui` is the host's own (each
  // run names its user).
  MethodHost(const platform::hostlib::Model& model, platform::hostlib::MethodServices services);
  ~MethodHost();
  MethodHost(const MethodHost&) = delete;
  MethodHost& operator=(const MethodHost&) = delete;

  // Runs a method to its end; dialogs go to `user`. Throws SessionError for
  // an unknown method, or when the run fails on the host's side.
  void run(const std::string& method, platform::hostlib::MethodUi& user);

 private:
  class ForwardingUi;
  const platform::hostlib::Model& model_;
  std::shared_ptr<ForwardingUi> ui_;
  std::shared_ptr<platform::hostlib::MethodRuns> runs_;
};

}  // namespace tolvis::session
