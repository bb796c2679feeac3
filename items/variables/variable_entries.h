// Enumeration and bit-enumeration entries of the variables that are not
// code tables, each list in the order in which the host receives it.
#pragma once

#include <array>

#include "items/variables/code_tables.h"
#include "items/variables/variable_row.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace items::variables::entries {

using text::de;
using text::de049;
using text::fr;
using text::kt;

// ---- universal variables ----

inline constexpr auto operating_mode_code = std::to_array<EnumEntry>({
    {0, {"Normal", fr, "Normal", kt, "no-maru"}},
});

inline constexpr auto response_code = std::to_array<EnumEntry>({
    {0, {"Success", fr, "Succès", de, "Erfolg", kt, "seikou"}},
});

// The maker, as the manufacturer table names it.
inline constexpr auto manufacturer_id = std::to_array<EnumEntry>({code_tables::maker});

inline constexpr auto device_type = std::to_array<EnumEntry>({
    {14, {"TENSIVO M"}},
});

// HART command numbers that burst mode can send.
inline constexpr auto burst_command_number = std::to_array<EnumEntry>({
    {1, {"PV", fr, "Variable principale", de, "Hauptvariable", kt, ".b.PV.e."}},
    {2, {"% range/current", fr, "% échelle & courant", de, "% Meßspanne/Strom", kt, "% rennzi/dennryuu"}},
    {3, {"Process vars/crnt", fr, "Var proc/courant", de, "Proz.variab/Strom", kt, "purosesu bariaburu/dennryuu"}},
});

// On is offered first.
inline constexpr auto burst_mode_select = std::to_array<EnumEntry>({
    {1, {"On", fr, "Marche", de, "Ein", kt, ".b.On.e."}},
    {0, {"Off", fr, "Arrêt", de, "Aus", kt, ".b.Off.e."}},
});

// Communication error bits of the first status byte (bit 7 set).
inline constexpr StatusFlags comm_error{0, 9};
inline constexpr auto comm_status = std::to_array<BitEntry>({
    {0x02, {"Buffer overflow", fr, "Débordement tampon", de, "Pufferüberlauf", kt, "baltufwa- o-ba-huro-"},
     comm_error},
    {0x08, {"Longitudinal parity error", fr, "Erreur parité longitudinale", de, "Längsparitätsfehler"}, comm_error},
    {0x10, {"Framing error", fr, "Erreur trame", de, "Formfehler", kt, "hure-mu era-"}, comm_error},
    {0x20, {"Overrun error", fr, "Erreur cadence", de, "Ueberlauffehler", kt, "o-ba-rann era-"}, comm_error},
    {0x40, {"Vertical parity error", fr, "Erreur parité verticale", de, "Vertikalparitätsfehl"}, comm_error},
});

// The field device status byte. The first four bits tell the host which
// output they affect: code 0 the primary variable, code 2 the analog output.
inline constexpr auto device_status = std::to_array<BitEntry>({
    {0x01,
     {"Process applied to the primary variable is outside the operating limits of the field device", fr,
      "Variable primaire hors limites", de,
      "Prozeß der Hauptvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts", kt,
      "purosesuno itizinyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu"},
     {},
     output_class(0, false, true)},
    {0x02,
     {"Process applied to the non-primary variable is outside the operating limits of the field device", fr,
      "Variable non primaire hors lim.", de,
      "Prozeß der Nebenvariablen ist außerhalb des Arbeitsbereiches des Feldgeräts", kt,
      "purosesuno itiziigainonyuuryokuga fwi-rudodebaisuno opere-thinngurimiltutowo koeteimasu"},
     {},
     output_class(0, false, true)},
    {0x04,
     {"Analog output 1 and its digital representation are outside the operating range limits, and not "
      "responding to input",
      fr, "Var prim & sortie analog 1 sat", de,
      "Analogausgang 1 und der digitale Wert sind außerhalb Meßbereich, keine Reaktion auf Eingangswert", kt,
      "anarogusyuturyoku1to dezitaruhyouziga opere-thinngurennzirimiltutowo koeteimasu, nyuuryokuni "
      "outousimasenn"},
     {},
     output_class(2, false, true)},
    {0x08,
     {"Analog output 1 and its digital representation are in fixed mode, and not responsive to input changes", fr,
      "Var prim & sortie analog 1 const", de,
      "Analogausgang 1 und der digitale Wert sind auf Festwert, keine Uebereinstimmung mit Eingangswert", kt,
      "anarogusyuturyoku1to dezitaruhyouziga koteimo-doni naltuteimasu, nyuuryokuga hennkasitemo "
      "outousimasenn"},
     {},
     output_class(2, true, false)},
    {0x10,
     {"Field device has more status available", fr, "Il y a d'autres infos d'état", de,
      "Feldgerät hat mehr Statusinformationen", kt, "fwi-rudodebaisuniha madasute-tasuga nokoltuteimasu"},
     {13}},
    {0x20,
     {"A reset or self test of the field device has occurred, or power has been removed and reapplied", fr,
      "Démarrage initial", de,
      "Feldgerät Kaltstart oder Selbsttest erfolgt, bzw.Energiezufuhr war unterbrochen", kt,
      "fwi-rudodebaisuwo riseltutomataha seruhutesutosuruka, denngennwo irenaositekudasai"},
     {5}},
    {0x40,
     {"A modification has been made to the configuration of the field device", fr, "La configuration a changé",
      de, "Feldgerät Konfiguration wurde verändert"},
     {5, 15}},
    {0x80,
     {"Field device has malfunctioned due to a hardware error or failure", fr, "Mauvais fonctionnement instr.", de,
      "Fehlfunktion Feldgerät: Gerätefehler oder Ausfall", kt,
      "fwi-rudodebaisuha ha-dowheaera- mataha kosyounotame seizyounidousasimasenn"},
     {13}},
});

// ---- device-specific status: texts of the transmitter's 21-character display lines ----

inline constexpr auto xmtr_specific_status_0 = std::to_array<BitEntry>({
    {0x80, {"INITIALIZATION       PLEASE WAIT          WARNING NO. 103"}, {1, 8}},
    {0x40, {"CHECKSUM ERROR       REFER INSTR. MANUAL  ERROR   NO. 101"}, {0}},
    {0x20, {"CHECK SENSOR AND     SENSOR WIRING        REFER TO MANUAL      ERROR   NO. 111"}, {0}},
    {0x10, {"CHECK SENSOR AND     SENSOR WIRING        REFER TO MANUAL      ERROR   NO. 112"}, {0}},
    {0x08, {"CHECK SENSOR AND     SENSOR WIRING        REFER TO MANUAL      ERROR   NO. 113"}, {0}},
    {0x04, {"CHECK SENSOR AND     SENSOR WIRING        REFER TO MANUAL      ERROR   NO. 114"}, {0}},
    {0x02, {"SENSOR OVERPRESSURE  REFER TO MANUAL      ERROR   NO. 115"}, {0}},
    {0x01, {"VACUUM AT SENSOR     REFER TO MANUAL      ERROR   NO. 120"}, {0}},
});

// Bits 0x80 to 0x04 are unused by the transmitter but still registered.
inline constexpr auto xmtr_specific_status_1 = std::to_array<BitEntry>({
    {0x80, {}, {15}},
    {0x40, {}, {15}},
    {0x20, {}, {15}},
    {0x10, {}, {15}},
    {0x08, {}, {15}},
    {0x04, {}, {15}},
    {0x02, {"SLOPE CALIBRATION    SENSOR               REFER TO MANUAL      WARNING NO. 104"}, {0}},
    {0x01, {"CURRENT OUT OF RANGE REFER TO MANUAL      WARNING NO. 620"}, {0}},
});

// ---- device variables ----

// The pressure units the transmitter offers, in the order of its own menu.
// 200 to 203 are the transmitter's own codes for units outside the HART table.
inline constexpr auto pressure_units = std::to_array<EnumEntry>({
    {8, {"mbar"}},    {7, {"bar"}},      {11, {"Pa"}},       {200, {"hPa"}},     {12, {"kPa"}},
    {237, {"MPa"}},   {4, {"mmH2O"}},    {201, {"mH2O"}},    {1, {"inH2O"}},     {3, {"ftH2O"}},
    {6, {"psi"}},     {9, {"g/cm2"}},    {10, {"kg/cm2"}},   {202, {"kgf/cm2"}}, {14, {"atm"}},
    {203, {"lb/ft2"}}, {13, {"Torr"}},   {5, {"mmHg"}},      {2, {"inHg"}},
});

inline constexpr auto temperature_units = std::to_array<EnumEntry>({
    {32, {"degC"}},
    {33, {"degF"}},
    {35, {"K"}},
});

// "Not used": the unit of values that have none.
inline constexpr auto nul_unit = std::to_array<EnumEntry>({
    {250, {}},
});

inline constexpr auto current_unit = std::to_array<EnumEntry>({
    {39, {"mA"}},
});

inline constexpr auto alarm_selection_code_1 = std::to_array<EnumEntry>({
    {0, {"MAX", de049, "MAX"}},
    {1, {"MIN", de049, "MIN"}},
    {2, {"CONTINUE  ", de049, "WEITERMESSEN"}},
});

inline constexpr auto off_on = std::to_array<EnumEntry>({
    {0, {"OFF", de049, "AUS"}},
    {1, {"ON ", de049, "EIN"}},
});

// ---- settings the host keeps for this device ----

inline constexpr auto patch_revision = std::to_array<EnumEntry>({
    {0, {"P1"}},
});

inline constexpr auto abort_process = std::to_array<EnumEntry>({
    {0, {"Continue"}},
    {1, {"Download aborted, device is in write protect mode.", de, "Download abgebrochen: Schreibschutz aktiv"}},
});

// Refresh intervals in seconds.
inline constexpr auto dynamic_refresh_interval = std::to_array<EnumEntry>({
    {0, {"No Refresh", de, "keine Aktualisierung"}},
    {5, {"after 5 sec", de, "nach 5 Sek."}},
    {10, {"after 10 sec", de, "nach 10 Sek."}},
    {20, {"after 20 sec", de, "nach 20 Sek."}},
    {30, {"after 30 sec", de, "nach 30 Sek."}},
    {60, {"after 60 sec", de, "nach 60 Sek."}},
});

inline constexpr auto static_refresh_interval = std::to_array<EnumEntry>({
    {0, {"No Refresh", de, "keine Aktualisierung"}},
    {120, {"after 2 min", de, "nach 2 Min."}},
    {300, {"after 5 min", de, "nach 5 Min."}},
    {600, {"after 10 min", de, "nach 10 Min."}},
    {1200, {"after 20 min", de, "nach 20 Min."}},
    {1800, {"after 30 min", de, "nach 30 Min."}},
    {3600, {"after 60 min", de, "nach 60 Min."}},
});

inline constexpr auto refresh_on_connect = std::to_array<EnumEntry>({
    {1, {"Refresh Data Set", de, "Datensatz Aktualisieren"}},
    {0, {"No Refresh", de, "keine Aktualisierung "}},
});

inline constexpr auto interface_version = std::to_array<EnumEntry>({
    {252, {"unknown"}},
    {0, {"PACTware IDL"}},
    {1, {"FDT 1.2"}},
});

// ---- values whose descriptions are copied from a code table at run time ----

inline constexpr auto physical_signaling_values = values_of(code_tables::physical_signaling_codes);
inline constexpr auto device_flag_bits = values_of(code_tables::flag_assignment);
inline constexpr auto write_protect_values = values_of(code_tables::write_protect_code);
inline constexpr auto distributor_values = values_of(code_tables::company_identification_code);
// The transmitter's output is always linear.
inline constexpr std::array<std::int32_t, 1> transfer_function_values{0};

}  // namespace items::variables::entries
// clang-format on
