// `tolvis ui`'s web server: the page (built into the program), the JSON
// API over the one device session, and live values as Server-Sent Events.
// Plain HTTP on this computer only; beyond it HTTPS and a password
// (listen_address.h). The access guard keeps other programs' and other
// sites' requests out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <optional>

#include "tolvis/ui/listen_address.h"
#include "tolvis/ui/tls_context.h"
#include "tolvis/ui/workbench.h"

namespace tolvis::ui {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;  // 0: any free port
  // How often the header's live values are read while a page watches.
  std::chrono::milliseconds poll{2000};
  // HTTPS with these files; none: plain HTTP.
  std::optional<TlsFiles> tls;
  // The password's SHA-512-crypt hash (password_file.h); empty: no password.
  std::string password_hash;
};

class WorkbenchServer {
 public:
  // `workbench` must outlive the server; the server calls it one request at
  // a time. std::runtime_error when TLS cannot be set up (the reason names
  // the file).
  WorkbenchServer(Workbench& workbench, ServerOptions options);
  ~WorkbenchServer();
  WorkbenchServer(const WorkbenchServer&) = delete;
  WorkbenchServer& operator=(const WorkbenchServer&) = delete;

  // Listens (std::runtime_error when the address cannot be had) and returns
  // the URL to open, with the access token and the port bound.
  std::string start();
  // Serves until `stop` turns true, looking at it at least every tenth of a
  // second; then ends every stream and connection.
  void serve_until(const std::atomic<bool>& stop);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvis::ui
