#include "tolvis/ui/listen_address.h"

#include <stdexcept>
#include <vector>

namespace tolvis::ui {

std::pair<std::string, std::uint16_t> parse_listen_address(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos)
    throw std::invalid_argument("--listen " + std::string(text) + ": give HOST:PORT, e.g. 127.0.0.1:8080");
  std::string host(text.substr(0, colon));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port_text = std::string(text.substr(colon + 1));
  int port = -1;
  try {
    std::size_t used = 0;
    port = std::stoi(port_text, &used);
    if (used != port_text.size()) port = -1;
  } catch (const std::exception&) {
  }
  if (port < 0 || port > 65535) throw std::invalid_argument("--listen: '" + port_text + "' is no port (0 to 65535)");
  if (host.empty() || host == "0.0.0.0" || host.find_first_not_of(":0") == std::string::npos)
    throw std::invalid_argument("--listen " + std::string(text) +
                                ": name one address of this computer (e.g. 192.168.1.20:8443), the one the "
                                "browser's URL will name; the workbench refuses requests for any other");
  if (host.find(':') != std::string::npos && text.front() != '[')
    throw std::invalid_argument("--listen " + std::string(text) + ": write an IPv6 address in brackets, e.g. [::1]:8080");
  return {host, static_cast<std::uint16_t>(port)};
}

bool this_computer_only(std::string_view host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

void check_listen_security(std::string_view host, const ListenSecurity& given) {
  if (given.certificate != given.key)
    throw std::invalid_argument(given.certificate ? "--tls-cert needs its private key as well: --tls-key KEY.pem"
                                                  : "--tls-key needs its certificate as well: --tls-cert CERT.pem");
  if (this_computer_only(host)) return;
  std::vector<std::string> missing;
  if (!given.certificate) missing.emplace_back("--tls-cert CERT.pem --tls-key KEY.pem (TLS)");
  if (!given.password) missing.emplace_back("--password-file FILE (a hash made by `openssl passwd -6`)");
  if (missing.empty()) return;
  std::string list = missing[0];
  if (missing.size() > 1) list += " and " + missing[1];
  throw std::invalid_argument("--listen on " + std::string(host) +
                              ", beyond this computer (127.0.0.1, [::1], localhost), needs " + list +
                              ": anyone on that network could reach the workbench otherwise");
}

}  // namespace tolvis::ui
