// Finding devices on a link: each polling address asked for its identity
// (command 0), and what answers asked for its tag (command 13) at the long
// address the identity gives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "protocol/identity.h"
#include "protocol/transport.h"

namespace tolvis::links {

// What one polling address answered: an identity, or why what came back
// is not one ("answered, but unreadable").
struct ScanEntry {
  std::uint8_t polling_address = 0;
  std::optional<protocol::DeviceIdentity> identity;
  std::string unreadable;          // set when identity is not
  std::optional<std::string> tag;  // none when command 13 got no usable answer
};

// Asks polling addresses `first` to `last` in turn, each up to 1 + `retries`
// times; lists every address from which something came back. A link failure
// (LinkError) ends the scan and is thrown.
std::vector<ScanEntry> scan(protocol::Transport& link, std::uint8_t first, std::uint8_t last, int retries = 1,
                            std::size_t preambles = protocol::default_preambles);

}  // namespace tolvis::links
