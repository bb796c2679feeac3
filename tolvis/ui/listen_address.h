// Where the workbench listens, and what it needs there. "This computer
// only" is 127.0.0.1, [::1] and localhost, the addresses people mean by it;
// every other address (other 127.x.y.z ones included: they are rare, and
// stricter costs nothing there) needs TLS and a password. An address that
// means all of this computer's addresses (0.0.0.0, [::]) is refused: the
// workbench checks that each request names the address it listens on, so
// it must be the one the browser's URL will name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tolvis::ui {

// "HOST:PORT" of --listen (an IPv6 address in brackets); std::invalid_argument
// with the reason otherwise.
std::pair<std::string, std::uint16_t> parse_listen_address(std::string_view text);

// Whether `host` is one of 127.0.0.1, ::1 and localhost.
bool this_computer_only(std::string_view host);

// What a listener on `host` has been given.
struct ListenSecurity {
  bool certificate = false;  // --tls-cert
  bool key = false;          // --tls-key
  bool password = false;     // --password-file
};

// std::invalid_argument naming what is missing: beyond this computer all
// three; anywhere a certificate without its key or a key without its
// certificate.
void check_listen_security(std::string_view host, const ListenSecurity& given);

}  // namespace tolvis::ui
