#include "protocol/manufacturers.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace protocol {

namespace {

// clang-format off
constexpr std::array<Manufacturer, 75> manufacturers{{
    {1, "Acromag"},
    {2, "Allen Bradley"},
    {3, "Ametek"},
    {4, "Analog Devices"},
    {5, "Elsag Bailey"},
    {6, "Beckman"},
    {7, "Bell Microsensor"},
    {8, "Bourns"},
    {9, "Bristol Babcock"},
    {10, "Brooks Instrument"},
    {11, "Chessell"},
    {12, "Combustion Engineering"},
    {13, "Daniel Industries"},
    {14, "Delta"},
    {15, "Dieterich Standard"},
    {16, "Dohrmann"},
    {17, "Orvatek"},
    {18, "Elsag Bailey"},
    {19, "Fisher Controls"},
    {20, "Foxboro"},
    {21, "Fuji"},
    {22, "ABB Automation"},
    {23, "Honeywell"},
    {24, "ITT Barton"},
    {25, "Kay Ray/Sensall"},
    {26, "ABB Automation"},
    {27, "Leeds & Northrup"},
    {28, "Leslie"},
    {29, "M-System Co."},
    {30, "Measurex"},
    {31, "Micro Motion"},
    {32, "Moore Industries"},
    {33, "Moore Products"},
    {34, "Ohkura Electric"},
    {35, "Paine"},
    {36, "Rochester Instrument Systems"},
    {37, "Ronan"},
    {38, "Rosemount"},
    {39, "Peek Measurement"},
    {40, "Schlumberger"},
    {41, "Sensall"},
    {42, "Siemens"},
    {43, "Weed"},
    {44, "Toshiba"},
    {45, "Transmation"},
    {46, "Rosemount Analytic"},
    {47, "Metso Automation"},
    {48, "Flowserve"},
    {49, "Varec"},
    {50, "Viatran"},
    {51, "Delta/Weed"},
    {52, "Westinghouse"},
    {53, "Xomox"},
    {54, "Yamatake"},
    {55, "Yokogawa"},
    {56, "Nuovo Pignone"},
    {57, "Promac"},
    {58, "Exac Corporation"},
    {59, "Meggitt Mobrey"},
    {60, "Arcom Control System"},
    {61, "Princo"},
    {62, "Smar"},
    {63, "Foxboro Eckardt"},
    {64, "Measurement Technology"},
    {65, "Applied System Technologies"},
    {66, "Samson"},
    {67, "Sparling Instruments"},
    {68, "Fireye"},
    {69, "Krohne"},
    {70, "Betz"},
    {71, "Druck"},
    {72, "SOR"},
    {73, "Elcon Instruments"},
    {74, "EMCO"},
    {100, "Oval"},
}};
// clang-format on

constexpr bool ascending() {
  for (std::size_t i = 1; i < manufacturers.size(); ++i)
    if (manufacturers[i - 1].code >= manufacturers[i].code) return false;
  return true;
}
static_assert(ascending(), "the lookup needs the rows by ascending code");

}  // namespace

std::span<const Manufacturer> manufacturer_table() { return manufacturers; }

std::string_view manufacturer_name(std::uint16_t code) {
  const auto found = std::lower_bound(manufacturers.begin(), manufacturers.end(), code,
                                      [](const Manufacturer& entry, std::uint16_t c) { return entry.code < c; });
  return found != manufacturers.end() && found->code == code ? found->name : std::string_view();
}

std::string manufacturer_text(std::uint16_t code) {
  const auto name = manufacturer_name(code);
  if (name.empty()) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(code));
    return std::string("manufacturer 0x") + hex;
  }
  return std::string(name) + " (" + std::to_string(code) + ")";
}

}  // namespace protocol
