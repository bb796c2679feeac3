// HART manufacturer identification codes (common table 8), as a host
// names the maker of a device it finds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace protocol {

struct Manufacturer {
  std::uint16_t code = 0;
  std::string_view name;  // English
};

// Every row, by ascending code.
std::span<const Manufacturer> manufacturer_table();

// The manufacturer's name; empty for a code the table does not list.
std::string_view manufacturer_name(std::uint16_t code);
// "Orvatek (17)", or "manufacturer 0x00C8" for an unlisted code (hex: codes
// from universal revision 7 on are 16 bits).
std::string manufacturer_text(std::uint16_t code);

}  // namespace protocol
