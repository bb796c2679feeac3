// HART manufacturer identification codes (common table 8). The "|kt|"
// section keeps the name as written, or transliterates it where the company
// is known in Japan by its reading.
#pragma once

#include <array>
#include <string_view>

#include "items/variables/reserved_codes.h"
#include "items/variables/variable_row.h"

namespace items::variables::code_tables {

// The maker of this device, also the only entry of `manufacturer_id`.
inline constexpr std::string_view maker_name = "Orvatek";
// Code 17 is built from maker_name rather than spelled out, so renaming the maker means changing
// only that constant. The other rows write their kt section as one string that wraps the name in
// ".b." and ".e.". This row gives those markers and the name as separate pieces around the shared
// constant. The name therefore appears twice in the entry: once as the plain text and once inside
// the kt section.
inline constexpr EnumEntry maker{17, {maker_name, text::kt, ".b.", maker_name, ".e."}};

// std::to_array sizes the table from its initializer: 74 rows for codes 1 to 74 (code 17 through
// maker), one for 100 and the four reserved entries, 79 in all. Codes rise strictly from first to
// last and none repeats, but names may: codes 5 and 18 share a name, as do 22 and 26. Codes 75 to
// 99 and 101 to 249 have no entry. Only the reserved rows carry French and German sections. The
// catalogue's company_identification_code row takes this table as its entries, and
// private_label_distributor copies descriptions from that variable by code on every build.
inline constexpr auto company_identification_code = std::to_array<EnumEntry>({
    // clang-format off
    {1, {"Acromag", text::kt, ".b.Acromag.e."}},
    {2, {"Allen Bradley", text::kt, ".b.Allen Bradley.e."}},
    {3, {"Ametek", text::kt, ".b.Ametek.e."}},
    {4, {"Analog Devices", text::kt, ".b.Analog Devices.e."}},
    {5, {"Elsag Bailey", text::kt, ".b.Elsag Bailey.e."}},
    {6, {"Beckman", text::kt, ".b.Beckman.e."}},
    {7, {"Bell Microsensor", text::kt, ".b.Bell Microsensor.e."}},
    {8, {"Bourns", text::kt, ".b.Bourns.e."}},
    {9, {"Bristol Babcock", text::kt, ".b.Bristol Babcock.e."}},
    {10, {"Brooks Instrument", text::kt, ".b.Brooks Instrument.e."}},
    {11, {"Chessell", text::kt, ".b.Chessell.e."}},
    {12, {"Combustion Engineering", text::kt, ".b.Combustion Engineering.e."}},
    {13, {"Daniel Industries", text::kt, ".b.Daniel Industries.e."}},
    {14, {"Delta", text::kt, ".b.Delta.e."}},
    {15, {"Dieterich Standard", text::kt, ".b.Dieterich Standard.e."}},
    {16, {"Dohrmann", text::kt, ".b.Dohrmann.e."}},
    maker,
    {18, {"Elsag Bailey", text::kt, ".b.Elsag Bailey.e."}},
    {19, {"Fisher Controls", text::kt, "fwiltusya- konntoro-ruzu"}},
    {20, {"Foxboro", text::kt, "fwoltukusuboro"}},
    {21, {"Fuji", text::kt, "huzi"}},
    {22, {"ABB Automation", text::kt, ".b.ABB Automation.e."}},
    {23, {"Honeywell", text::kt, "hanewheru"}},
    {24, {"ITT Barton", text::kt, ".b.ITT Barton.e."}},
    {25, {"Kay Ray/Sensall", text::kt, ".b.Kay Ray/Sensall.e."}},
    {26, {"ABB Automation", text::kt, ".b.ABB Automation.e."}},
    {27, {"Leeds & Northrup", text::kt, ".b.Leeds & Northrup.e."}},
    {28, {"Leslie", text::kt, ".b.Leslie.e."}},
    {29, {"M-System Co.", text::kt, "emu sisutemu"}},
    {30, {"Measurex", text::kt, ".b.Measurex.e."}},
    {31, {"Micro Motion", text::kt, "maikuro mo-syonn"}},
    {32, {"Moore Industries", text::kt, ".b.Moore Industries.e."}},
    {33, {"Moore Products", text::kt, ".b.Moore Products.e."}},
    {34, {"Ohkura Electric", text::kt, "ookura dennki"}},
    {35, {"Paine", text::kt, ".b.Paine.e."}},
    {36, {"Rochester Instrument Systems", text::kt, ".b.Rochester Instrument Systems.e."}},
    {37, {"Ronan", text::kt, ".b.Ronan.e."}},
    {38, {"Rosemount", text::kt, "ro-zumaunnto"}},
    {39, {"Peek Measurement", text::kt, ".b.Peek Measurement.e."}},
    {40, {"Schlumberger", text::kt, ".b.Schlumberger.e."}},
    {41, {"Sensall", text::kt, ".b.Sensall.e."}},
    {42, {"Siemens", text::kt, "zi-mennsu"}},
    {43, {"Weed", text::kt, ".b.Weed.e."}},
    {44, {"Toshiba", text::kt, "tousiba"}},
    {45, {"Transmation", text::kt, ".b.Transmation.e."}},
    {46, {"Rosemount Analytic", text::kt, "ro-zumaunnto anarithiltuku"}},
    {47, {"Metso Automation", text::kt, ".b.Metso Automation.e."}},
    {48, {"Flowserve", text::kt, ".b.Flowserve.e."}},
    {49, {"Varec", text::kt, ".b.Varec.e."}},
    {50, {"Viatran", text::kt, ".b.Viatran.e."}},
    {51, {"Delta/Weed", text::kt, ".b.Delta/Weed.e."}},
    {52, {"Westinghouse", text::kt, ".b.Westinghouse.e."}},
    {53, {"Xomox", text::kt, ".b.Xomox.e."}},
    {54, {"Yamatake", text::kt, "yamatake"}},
    {55, {"Yokogawa", text::kt, "yokogawa"}},
    {56, {"Nuovo Pignone", text::kt, ".b.Nuovo Pignone.e."}},
    {57, {"Promac", text::kt, ".b.Promac.e."}},
    {58, {"Exac Corporation", text::kt, ".b.Exac Corporation.e."}},
    {59, {"Meggitt Mobrey", text::kt, ".b.Meggitt Mobrey.e."}},
    {60, {"Arcom Control System", text::kt, ".b.Arcom Control System.e."}},
    {61, {"Princo", text::kt, ".b.Princo.e."}},
    {62, {"Smar", text::kt, ".b.Smar.e."}},
    {63, {"Foxboro Eckardt", text::kt, ".b.Foxboro Eckardt.e."}},
    {64, {"Measurement Technology", text::kt, ".b.Measurement Technology.e."}},
    {65, {"Applied System Technologies", text::kt, ".b.Applied System Technologies.e."}},
    {66, {"Samson", text::kt, ".b.Samson.e."}},
    {67, {"Sparling Instruments", text::kt, ".b.Sparling Instruments.e."}},
    {68, {"Fireye", text::kt, ".b.Fireye.e."}},
    {69, {"Krohne", text::kt, "kuro-ne"}},
    {70, {"Betz", text::kt, ".b.Betz.e."}},
    {71, {"Druck", text::kt, ".b.Druck.e."}},
    {72, {"SOR", text::kt, ".b.SOR.e."}},
    {73, {"Elcon Instruments", text::kt, ".b.Elcon Instruments.e."}},
    {74, {"EMCO", text::kt, ".b.EMCO.e."}},
    {100, {"Oval", text::kt, "o-baru"}},
    reserved::not_used,
    reserved::none,
    reserved::unknown,
    reserved::special,
    // clang-format on
});

}  // namespace items::variables::code_tables
