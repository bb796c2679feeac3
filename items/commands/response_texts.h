// The descriptions that the device gives its HART response codes.
//
// Eighteen texts serve all 29 commands. Two of them share the English text
// "Set to nearest possible value": the common-practice one is translated, the
// device's own (command 145) is English only.
#pragma once

#include "text/tagged_text.h"

// Laid out by hand as tables; the formatter would break their rows.
// clang-format off
namespace items::commands::texts {

using text::de;
using text::fr;
using text::kt;
using text::TaggedText;

// Each translated text is built from its English string followed by tag-and-text pairs, here fr,
// de and kt in that order; every translated row below keeps that same order.
inline constexpr TaggedText no_specific_error{"No specific error", fr, "Pas d'erreur spécifique", de,
                                              "Kein spez.Fehler",  kt, "tokuteino era-ha arimasenn"};
inline constexpr TaggedText invalid_selection{"Invalid selection", fr, "Mauvaise sélection", de,
                                              "Ungültige Wahl",    kt, "mukouna senntakudesu"};
inline constexpr TaggedText value_too_high{"Value was too high", fr, "Val trop haute", de,
                                           "Wert war zu hoch",   kt, "suutiga takasugimasu"};
inline constexpr TaggedText value_too_low{"Value was too low", fr, "Val trop basse", de,
                                          "Wert w.z.niedrig",  kt, "suutiga hikusugimasu"};
inline constexpr TaggedText too_few_data_bytes{"Too few data bytes received", fr, "Trop peu d'octets reçus", de,
                                               "Zu wenig Datenbytes empfang", kt, "tadasiku tuusinnsaremasenndesita"};
inline constexpr TaggedText device_specific_error{"Field device specific error", fr, "Erreur spécifique instrument",
                                                  de, "Feldgeräte-spez.Fehler", kt, "fwi-rudodebaisu era-"};
inline constexpr TaggedText write_protected{"In write protect mode", fr, "En mode protection d'écriture", de,
                                            "Schreibschutz aktiv",   kt, "kakikomikinnsi mo-do"};
inline constexpr TaggedText update_fail{"Update fail", fr, "La mise à jour a échoué", de,
                                        "Fehlerbehebung", kt, "altupude-toni siltupaisimasita"};
inline constexpr TaggedText update_in_progress{"Update In progress", fr, "Mise à jour en cours", de,
                                               "Aktualis.in Arbeit", kt, "altupude-to ziltukoutyuudesu"};
// This is the translated form of this English string. set_to_nearest_english below repeats the
// English with no tags, so the two are separate objects at separate addresses, and both are listed
// in all.
inline constexpr TaggedText set_to_nearest{"Set to nearest possible value", fr, "Prend la plus proche val possible",
                                           de, "Auf nächstmögl.Wert gesetzt", kt, "tikai ataini seltutosimasu"};
// This is the one-argument form: the English string alone, with no language pairs.
inline constexpr TaggedText set_to_nearest_english{"Set to nearest possible value"};
// This one is also English only, and it is a separate text from invalid_selection above, which is
// translated.
inline constexpr TaggedText invalid_value_selection{"Invalid value selection"};
inline constexpr TaggedText process_too_high{"Applied process too high", fr, "Entrée appliquée trop haute", de,
                                             "Anwendungsprozeß zu hoch", kt, "nyuuryokutiga takasugimasu"};
inline constexpr TaggedText process_too_low{"Applied process too low", fr, "Entrée appliquée trop basse", de,
                                            "Anwendungsprozeß z.tief", kt, "nyuuryokutiga hikusugimasu"};
inline constexpr TaggedText in_multidrop{"In multidrop mode", fr, "En mode multipoint", de,
                                         "Multikommunikat.", kt, "marutidoroltupu mo-doni naltuteimasu"};
inline constexpr TaggedText span_too_small{"Span too small", fr, "Etendue de mesure réglée trop petite", de,
                                           "Meßsp.zu klein", kt, "supannwo hirogetekudasai"};
// This is the longest text, written one language per line; its kt string is kept exactly as given.
inline constexpr TaggedText lower_range_pushed_upper{
    "New lower range value pushed upper range value over upper sensor limit",
    fr, "La nouv valeur basse éch repousse la valeur haute éch au-delà du maxi de gamme",
    de, "Neuer Meßanfang hat Meßende über die obere Meßbereichsgrenze geschoben",
    kt, "atarasii .b.Lower .e.rennzino atainiyori .b.Upper .e.rennzino ataiga sennsa-rimiltutowo koemasita"};
inline constexpr TaggedText access_restricted{"Access restricted", fr, "Accès limité", de,
                                              "Zugriff eingeschr", kt, "siyouseigennsareteimasu"};

// Every stored description, for whole-set checks.
inline constexpr const TaggedText* all[] = {
    &no_specific_error,  &invalid_selection,      &value_too_high,          &value_too_low,
    &too_few_data_bytes, &device_specific_error,  &write_protected,         &update_fail,
    &update_in_progress, &set_to_nearest,         &set_to_nearest_english,  &invalid_value_selection,
    &process_too_high,   &process_too_low,        &in_multidrop,            &span_too_small,
    &lower_range_pushed_upper, &access_restricted,
};
// This fixes the table at 18 pointers. A new text is covered by the well_formed check only if it
// is also listed in all, and this count must then be raised with it.
static_assert(std::size(all) == 18);
// The lambda is constexpr and invoked immediately, so the loop runs during compilation, and any
// listed text whose well_formed() is false stops the build instead of reaching the host.
static_assert([] {
  for (const TaggedText* t : all)
    if (!t->well_formed()) return false;
  // This is reached only when every listed text has passed; an empty all would also pass, which
  // the size check above rules out.
  return true;
}());

}  // namespace items::commands::texts
// clang-format on
