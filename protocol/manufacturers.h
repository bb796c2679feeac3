// HART manufacturer identification codes (common table 8), as a host
// names the maker of a device it finds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace protocol {

// The manufacturer's name; empty for a code the table does not list.
std::string_view manufacturer_name(std::uint16_t code);
// "Orvatek (17)", or "manufacturer 200" for an unlisted code.
std::string manufacturer_text(std::uint16_t code);

}  // namespace protocol
