// Finding and loading the device's server object, as a frame application
// does: the file is loaded through the component runtime, the classes are
// found in the type library that the file carries, and objects are made by
// the class factories.
#pragma once

#include <filesystem>

#include "host/server.h"
#include "platform/hostlib/model.h"
#include "platform/runtime/runtime.h"

namespace tolvis::session {

struct ServerConnection {
  host::Ptr<platform::runtime::ServerLibrary> library;
  host::Ptr<host::IDDDataModel> data_model;
  host::Ptr<host::IKernelInformation> kernel_information;
};

// The name the server gives itself (its kernel information's ServerName);
// empty without kernel information.
std::string server_name(const ServerConnection& server);

// The server object to load: $TOLVIS_SERVER when set, else the one built
// beside this program.
std::filesystem::path default_server_file();

// Loads the file and creates one object of each of its two classes. Fails
// with host::Error naming what is wrong (no such file, not a server, a class
// missing from its type library).
ServerConnection connect_server(const std::filesystem::path& file);

// The one model build: the model as a host builds it at connection time,
// every Init operation once; attributes follow on demand, through the kernel.
platform::hostlib::Model registered_model(const ServerConnection& server);

}  // namespace tolvis::session
