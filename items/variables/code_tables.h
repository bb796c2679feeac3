// The standard HART code tables that the device description carries as
// enumerated variables: what the code values in the universal and
// common-practice commands mean. Entries are in ascending order of value;
// other variables copy their descriptions at run time.
#pragma once

#include <array>
#include <span>

#include "items/variables/manufacturers.h"
#include "items/variables/reserved_codes.h"
#include "items/variables/units_code.h"
#include "items/variables/variable_row.h"

namespace items::variables::code_tables {

using text::de;
using text::fr;
using text::kt;

// clang-format off
inline constexpr auto unique_device_type_code = std::to_array<EnumEntry>({
    {0, {"ASCII Term", fr, "Term ASCII", kt, ".b.ASCII Term.e."}},
    reserved::special,
    {254, {"Expansion", fr, "Expansion", de, "Expansion", kt, "kakutyou"}},
});

// Sixteen entries with codes 1 to 6 and 11 to 20, leaving 7 to 10 unused. There are no reserved
// entries, so the last explicit code, 20, is the highest. Entries carry only a description, and
// code 5 has just the default and kt texts.
inline constexpr auto rosemount_model_code = std::to_array<EnumEntry>({
    {1, {"3051", fr, "3051 Pression", de, "3051 Druck", kt, "3051"}},
    {2, {"3044 Temp", fr, "3044 Température", de, "3044 Temperatur", kt, "3044 .b.Temp.e."}},
    {3, {"1151", fr, "1151 Pression", de, "1151 Druck", kt, "1151"}},
    {4, {"Magmeter", fr, "Débitmètre électrom", de, "Magmeter", kt, "magume-ta-"}},
    {5, {"2001", kt, "2001"}},
    {6, {"3051C", fr, "3051C Pression", de, "3051C Druck", kt, "3051.b.C.e."}},
    {11, {"3001L HTG", fr, "3001L Transm HTG", de, "3001L HTG MU", kt, "3001.b.L HTG.e."}},
    {12, {"Mag HS", fr, "Déb mag ht signal", de, "Ho Signal Mag", kt, "magu .b.HS.e."}},
    {13, {"3044C Temp", fr, "3044C Température", de, "3044C Temperatur", kt, "3044.b.C Temp.e."}},
    {14, {"3001C HTG", fr, "3001C Transm HTG", de, "3001C HTG MU", kt, "3001.b.C HTG.e."}},
    {15, {"3051C LP", fr, "3051C Faible consom", de, "3051C Low Power", kt, "3051.b.C .e.ro-pawa-"}},
    {16, {"Vortex", fr, "Débitmètre à vortex", de, "Vortex Durchfluß", kt, "boruteltukusu"}},
    {17, {"3201 SAM", fr, "3201 SAM", de, "3201 SAM", kt, "3201 .b.SAM.e."}},
    {18, {"1152", fr, "1152 Pression", de, "1152 Druck", kt, "1152"}},
    {19, {"3202 SAM", fr, "3202 SAM", de, "3202 SAM", kt, "3202 .b.SAM.e."}},
    {20, {"3001S HTG", fr, "3001S Transm HTG", de, "3001S HTG MU", kt, "3001.b.S HTG.e."}},
});

// Four codes: 6, 7, 10 and 11. Codes may repeat across tables (7 also appears in
// micro_motion_model_code), because order is checked only within one table.
inline constexpr auto rosemount_analytical_model_code = std::to_array<EnumEntry>({
    {6, {"2081 pH", fr, "2081 pH", de, "2081 pH", kt, "2081 .b.pH.e."}},
    {7, {"2081 Cond", fr, "2081 Conductivité", de, "2081 Leitfähigk.", kt, "2081 doudennritu"}},
    {10, {"2054 pH", fr, "2054 pH", de, "2054 pH", kt, "2054 .b.pH.e."}},
    {11, {"2054 Cond", fr, "2054 Conductivité", de, "2054 Leitfähigk.", kt, "2054 doudennritu"}},
});

// Three codes: 8, 9 and 15. Code 8 has only the default and kt texts.
inline constexpr auto kayray_model_code = std::to_array<EnumEntry>({
    {8, {"4050", kt, "4050"}},
    {9, {"3680 Dens", fr, "3680 Masse vol", de, "3680 Dichte", kt, "3680 .b.Dens.e."}},
    {15, {"3280 Steam qual", fr, "3280 Qualité vapeur", de, "3280 Dampfqual.", kt, "3280 .b.Steam qual.e."}},
});

// Two codes, 7 and 21, so 21 is the highest the assertion expects.
inline constexpr auto micro_motion_model_code = std::to_array<EnumEntry>({
    {7, {"9712 Mass flo", fr, "9712 Débit massique", de, "9712 Massefluß", kt, "9712 masu huro-"}},
    {21, {"9739 Mass flo", fr, "9739 Débit massique", de, "9739 Massefluß", kt, "9739 masu huro-"}},
});

// Each entry has a short description followed by a longer help text. Eight explicit codes (0 to 4
// and 231 to 233) come before four reserved entries. The count of 12 and the ascending check force
// all four reserved codes above 233, with reserved::special last at 253.
inline constexpr auto transfer_function_code = std::to_array<EnumEntry>({
    {0, {"Linear", fr, "Linéaire", de, "Linear", kt, "rinia"},
     {"Linear", fr, "Linéaire", kt, "rinia"}},
    {1, {"Sq root", fr, "Racine carrée", de, "Radiziert", kt, "sukuwhea ru-to"},
     {"Square root", fr, "Racine carrée", de, "Radiziert", kt, "sukuwhea ru-to"}},
    {2, {"Sq root to 3rd powr", fr, "Rac carrée puiss 3", de, "5Rad:3. Potenz", kt, "3zi kinnzi"},
     {"Square Root to the Third Power", fr, "Racine carrée à la puissance 3", de, "Radiziert zur dritten Potenz", kt, "sukuwhea ru-to 3zi kinnzi"}},
    {3, {"Sq root to 5th powr", fr, "Rac carrée puiss 5", de, "5Rad:5. Potenz", kt, "5zi kinnzi"},
     {"Square Root to the Fifth Power", fr, "Racine carrée à la puissance 5", de, "Radiziert zur fünften Potenz", kt, "sukuwhea ru-to 5zi kinnzi"}},
    {4, {"Spcl curve", fr, "Courbe spéc", de, "Sonderkurve", kt, "supesyaru ka-bu"},
     {"Special curve", fr, "Courbe spéciale", de, "Sonderkurve", kt, "supesyaru ka-bu"}},
    {231, {"Sq root+ spcl curve", fr, "Rac carrée + cs", de, "Radiz.+ Sonderkurve", kt, "sukuwhea ru-to + supesyaru ka-bu"},
     {"Square Root Plus Special Curve", fr, "Racine carrée plus courbe spéciale", de, "Radiziert plus Sonderkurve", kt, "sukuwhea ru-to purasu supesyaru ka-bu"}},
    {232, {"Sq R to 3rd P+SCurv", fr, "R carrée p 3 + cs", de, "Rad:3.Pot.+Sonderk.", kt, "3zi kinnzi + supesyaru ka-bu"},
     {"Square Root to the Third Power Plus Special Curve", fr, "Racine carrée à la puissance 3 plus courbe spéciale", de, "Radiziert zur dritten Potenz plus Sonderkurve", kt, "sukuwhea ru-to 3zi kinnzi purasu supesyaru ka-bu"}},
    {233, {"Sq R to 5th P+SC", fr, "R carrée p 5 + cs", de, "Rad:5.Pot.+Sondk", kt, "5zi kinnzi + supesyaru ka-bu"},
     {"Square Root to the Fifth Power Plus Special Curve", fr, "Racine carrée à la puissance 5 plus courbe spéciale", de, "Radiziert zur fünften Potenz plus Sonderkurve", kt, "sukuwhea ru-to 5zi kinnzi purasu supesyaru ka-bu"}},
    reserved::not_used,
    reserved::none,
    reserved::unknown,
    reserved::special,
});

// Twenty-nine explicit codes (0 to 26, 30 and 239) plus the four reserved entries make the
// asserted 33. Ascending order puts reserved::not_used above 239. Description and help may carry
// different languages: code 3 has de text in its description but none in its help.
inline constexpr auto material_code = std::to_array<EnumEntry>({
    {0, {"Carbon Steel", fr, "Acier carbone", de, "Stahl", kt, "ka-bonn suti-ru"},
     {"Carbon Steel", de, "Stahl", kt, "ka-bonn suti-ru"}},
    {1, {"304 SST", fr, "Inox 304", de, "Edelstahl 304", kt, "304 .b.SST.e."},
     {"304 Stainless Steel", de, "Edelstahl 304", kt, "304 sutennresu suti-ru"}},
    {2, {"316 SST", fr, "Inox 316", de, "Edelstahl 316", kt, "316 .b.SST.e."},
     {"316 Stainless Steel", de, "Edelst. 316, 1.4401", kt, "316 sutennresu suti-ru"}},
    {3, {"Hast-C", de, "Hast-C", kt, "hasuteroi-.b.C.e."},
     {"Hastelloy C", kt, "hasuteroi .b.C.e."}},
    {4, {"Monel", de, "Monel", kt, "moneru"},
     {"Monel", kt, "moneru"}},
    {5, {"Tantalum", fr, "Tantale", de, "Tantal", kt, "tanntaru"},
     {"Tantalum", fr, "Tantale", de, "Tantal", kt, "tanntaru"}},
    {6, {"Titanium", fr, "Titane", de, "Titan", kt, "titann"},
     {"Titanium", fr, "Titane", de, "Titan", kt, "titann"}},
    {7, {"Pt-Ir", de, "Pt-Ir", kt, "haltukinn irizyuumu"},
     {"Platinum-Iridium", fr, "Platine-iridium", de, "Platin-Iridium", kt, "haltukinn-irizyuumu"}},
    {8, {"Alloy 20", de, "Alloy 20", kt, "aroi 20"},
     {"Alloy 20", kt, "aroi 20"}},
    {9, {"Co-Cr-Ni", de, "Ko-Cr-Ni", kt, ".b.Co-Cr-Ni.e."},
     {"Cobalt-Chromium-Nickel", fr, "Cobalt-chrome-nickel", de, "Kobalt-Chrom-Nickel", kt, "kobaruto-kuromu-niltukeru"}},
    {10, {"PTFE", de, "PTFE", kt, ".b.PTFE.e."},
     {"PTFE(Teflon)", fr, "PTFE(téflon)", kt, ".b.PTFE(.e.tehuronn)"}},
    {11, {"Viton", de, "Viton", kt, "baitonn"},
     {"Viton", kt, "baitonn"}},
    {12, {"Buna-N", de, "Buna-N", kt, "buna-.b.N.e."},
     {"Buna-N", kt, "buna-.b.N.e."}},
    {13, {"Ethyl-Prop", fr, "Ethyl-prop", de, "Ethyl-Prop", kt, "etirenn puropirenn"},
     {"Ethyl-Prop", fr, "Ethylène-propylène", kt, "etirenn-puropirenn"}},
    {14, {"Urethane", fr, "Uréthanne", de, "Urethan", kt, "uretann"},
     {"Urethane", fr, "Uréthanne", de, "Urethan", kt, "uretann"}},
    {15, {"Gold/Monel", fr, "Or/Monel", de, "Gold/Monel", kt, "kinnmeltuki moneru"},
     {"Gold", fr, "Or", kt, "kinn"}},
    {16, {"Tefzel", de, "Tefzel", kt, "tehuzeru"},
     {"Tefzel", kt, "tehuzeru"}},
    {17, {"Ryton", de, "Ryton", kt, "raitonn"},
     {"Ryton", kt, "raitonn"}},
    {18, {"Ceramic", fr, "Céramique", de, "Keramik", kt, "seramiltuku"},
     {"Ceramic", fr, "Céramique", de, "Keramik", kt, "seramiltuku"}},
    {19, {"316L", fr, "Inox 316L", de, "Edelst1.4404 316L", kt, "316.b.L.e."},
     {"316L Stainless Steel", fr, "Acier inoxydable 316L", de, "Edelst. 316L 1.4404", kt, "316.b.L .e.sutennresu suti-ru"}},
    {20, {"PVC", de, "PVC", kt, ".b.PVC.e."},
     {"PVC", kt, ".b.PVC.e."}},
    {21, {"Nitrile Rubber", fr, "Caoutchouc nitrile", de, "Nitrile Gummi", kt, "nitoriru gomu"},
     {"Nitrile Rubber", fr, "Caoutchouc nitrile", de, "Nitril Gummi", kt, "nitoriru gomu"}},
    {22, {"Kalrez", de, "Kalrez", kt, "karureltutu"},
     {"Kalrez", kt, "karureltutu"}},
    {23, {"Inconel", de, "Inconel", kt, "innkoneru"},
     {"Inconel", kt, "innkoneru"}},
    {24, {"Kynar", de, "Kynar", kt, "kaina-"},
     {"Kynar", kt, "kaina-"}},
    {25, {"Al", de, "Al", kt, "aruminiumu"},
     {"Aluminum", fr, "Aluminium", de, "Aluminium", kt, "aruminiumu"}},
    {26, {"Nickel", de, "Nickel", kt, "niltukeru"},
     {"Nickel", kt, "niltukeru"}},
    {30, {"Hast-C276", de, "Hast-C276", kt, "hasuteroi-.b.C276.e."},
     {"Hastelloy C 276", kt, "hasuteroi .b.C 276.e."}},
    {239, {"Monel-400", de, "Monel-400", kt, "moneru-400"},
     {"Monel 400", kt, "moneru 400"}},
    reserved::not_used,
    reserved::none,
    reserved::unknown,
    reserved::special,
});

// Codes 0, 1 and 239 plus four reserved entries give 7, and ascending order again forces the
// reserved codes above 239. The descriptions of codes 0 and 1 lack kt text, while their help texts
// have it.
inline constexpr auto alarm_selection_code = std::to_array<EnumEntry>({
    {0, {"Hi", fr, "Haut", de, "Hoch"},
     {"High", fr, "Haut", de, "Hoch", kt, "hai"}},
    {1, {"Lo", fr, "Bas", de, "Tief"},
     {"Low", fr, "Bas", de, "Tief", kt, "ro-"}},
    {239, {"Hold last out valu", fr, "Figer der val sortie", de, "L.Wert Ausg.geh.", kt, "saisinn ho-rudoti"},
     {"Hold Last Output Value", fr, "Conserver la dernière valeur de sortie", de, "Letzt.Wert Ausg.gehalt", kt, "saigono syuturyokutiwo ho-rudo"}},
    reserved::not_used,
    reserved::none,
    reserved::unknown,
    reserved::special,
});

// Two codes, 0 and 1, each with a description and a help text, plus the four reserved entries: 6
// in all. The reserved entries come last because their codes lie above every explicit code.
inline constexpr auto write_protect_code = std::to_array<EnumEntry>({
    {0, {"No", fr, "Non", de, "Nein", kt, ".b.No.e."},
     {"Not Write Protected", fr, "Non protégé en écriture", de, "Nicht schreibgesch.", kt, "kakikomikinnsini naltuteimasenn"}},
    {1, {"Yes", fr, "Oui", de, "Ja", kt, ".b.Yes.e."},
     {"Write Protected", fr, "Protégé en écriture", de, "Schreibgeschützt", kt, "kakikomikinnsi desu"}},
    reserved::not_used,
    reserved::none,
    reserved::unknown,
    reserved::special,
});

// Like write_protect_code, it has 6 entries ending at 253, but without help texts.
inline constexpr auto burst_mode_control_code = std::to_array<EnumEntry>({
    {0, {"Off", fr, "Arrêt", de, "Aus", kt, ".b.Off.e."}},
    {1, {"On", fr, "Marche", de, "Ein", kt, ".b.On.e."}},
    reserved::not_used,
    reserved::none,
    reserved::unknown,
    reserved::special,
});

// There are no reserved entries, so the highest code is 2. Code 2 has no de text.
inline constexpr auto physical_signaling_codes = std::to_array<EnumEntry>({
    {0, {"Bell 202 current", fr, "Courant Bell 202", de, "Bell 202 Strom", kt, ".b.Bell 202 .e.dennryuu"}},
    {1, {"Bell 202 voltage", fr, "Tension Bell 202", de, "Bell 202 Spannung", kt, ".b.Bell 202 .e.dennatu"}},
    {2, {"RS-485", fr, "RS 485", kt, ".b.RS-485.e."}},
});

// Codes 1, 2 and 4. Only code 1 has a help text; codes 2 and 4 carry a description alone.
inline constexpr auto flag_assignment = std::to_array<EnumEntry>({
    {1, {"Multisnsr dev", fr, "App multicapteur", de, "Mehrsensorengerät", kt, "marutisennsa- debaisu"},
     {"Multi Sensor Field Device", fr, "Instrument multicapteur", de, "Mehrfachsensor Feldgerät", kt, "marutisennsa- fwi-rudodebaisu"}},
    {2, {"Command #39, EEPROM cntrl, required", fr, "Cde 39, EEPROM req", de, "Befehl #39, EEPROM Steuerung benöt.", kt, "komanndo #39, .b.EEPROM .e.konntoro-ru, rikuesuto"}},
    {4, {"Protocol bridge dev", fr, "Conv protocole", de, "Ger.z.Protokollums.", kt, "purotokoru buriltuzi debaisu"}},
});

// Codes 1 to 4, each with a short description and a help text, so the highest code is 4.
inline constexpr auto analog_output_numbers_code = std::to_array<EnumEntry>({
    {1, {"AO1", fr, "Sortie ana 1", de, "Analogausgang 1", kt, ".b.AO1.e."},
     {"Analog Output 1", fr, "Sortie analogique 1", de, "Analogausgang 1", kt, "anarogusyuturyoku 1"}},
    {2, {"AO2", fr, "Sortie ana 2", de, "Analogausgang 2", kt, ".b.AO2.e."},
     {"Analog Output 2", fr, "Sortie analogique 2", de, "Analogausgang 2", kt, "anarogusyuturyoku 2"}},
    {3, {"AO3", fr, "Sortie ana 3", de, "Analogausgang 3", kt, ".b.AO3.e."},
     {"Analog Output 3", fr, "Sortie analogique 3", de, "Analogausgang 3", kt, "anarogusyuturyoku 3"}},
    {4, {"AO4", fr, "Sortie ana 4", de, "Analogausgang 4", kt, ".b.AO4.e."},
     {"Analog Output 4", fr, "Sortie analogique 4", de, "Analogausgang 4", kt, "anarogusyuturyoku 4"}},
});

// clang-format on

// Every table lists its codes in ascending order; the host receives them so.
constexpr bool ascending(std::span<const EnumEntry> table) {
  // The comparison is strict: equal neighbours fail, so a code listed twice stops compilation. A
  // table with zero or one entry passes.
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i - 1].value >= table[i].value) return false;
  return true;
}

// Both texts of every entry must pass TaggedText's own check.
constexpr bool well_formed(std::span<const EnumEntry> table) {
  for (const auto& e : table)
    if (!e.description.well_formed() || !e.help.well_formed()) return false;
  return true;
}

// Number of entries and highest code of each table.
template <std::size_t N>
constexpr bool table_is(const std::array<EnumEntry, N>& table, std::size_t count, std::int32_t highest) {
  // Because the table is ascending, its last value is its maximum, so `highest` is the top code.
  // Any mismatch in count, order, texts or top code fails the static_assert that calls this.
  return N == count && ascending(table) && well_formed(table) && table.back().value == highest;
}

// The table is 0, reserved::special, 254, so ascending order puts reserved::special strictly
// between 0 and 254. Since transfer_function_code ends with reserved::special at 253, it is 253
// here too.
static_assert(table_is(unique_device_type_code, 3, 254));
// Ends at 20 with 16 entries, since no reserved entry follows code 20.
static_assert(table_is(rosemount_model_code, 16, 20));
static_assert(table_is(rosemount_analytical_model_code, 4, 11));
static_assert(table_is(kayray_model_code, 3, 15));
static_assert(table_is(micro_motion_model_code, 2, 21));
// units_code comes through the includes and gets the same checks: 132 entries, highest 253.
static_assert(table_is(units_code, 132, 253));
// 12 = 8 explicit codes + 4 reserved entries.
static_assert(table_is(transfer_function_code, 12, 253));
// 33 = 29 explicit codes + 4 reserved entries.
static_assert(table_is(material_code, 33, 253));
// 7 = 3 explicit codes + 4 reserved entries.
static_assert(table_is(alarm_selection_code, 7, 253));
// 6 = 2 explicit codes + 4 reserved entries, with 253 from reserved::special.
static_assert(table_is(write_protect_code, 6, 253));
// company_identification_code also comes through the includes: 79 entries, highest 253.
static_assert(table_is(company_identification_code, 79, 253));
// 6 = 2 explicit codes + 4 reserved entries, as for write_protect_code.
static_assert(table_is(burst_mode_control_code, 6, 253));
// These last three tables have no reserved entries, so their highest code is their last explicit
// one.
static_assert(table_is(physical_signaling_codes, 3, 2));
// The highest code is 4 even though the table has only three entries, because code 3 is absent.
static_assert(table_is(flag_assignment, 3, 4));
// Codes 1 to 4 fill the four entries exactly, so the count and the highest code agree.
static_assert(table_is(analog_output_numbers_code, 4, 4));

}  // namespace items::variables::code_tables
