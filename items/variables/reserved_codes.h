// The four codes that HART reserves at the top of every code table, with the
// same texts wherever a table has them.
#pragma once

#include "items/variables/variable_row.h"

namespace items::variables::code_tables::reserved {

using text::de;
using text::fr;
using text::kt;

inline constexpr EnumEntry not_used{250, {"Not used", fr, "Non utilisé", de, "Nicht verwendet", kt, "siyousinai"}};
inline constexpr EnumEntry none{251, {"None", fr, "Néant", de, "Kein", kt, "nasi"}};
inline constexpr EnumEntry unknown{252, {"Unknown", fr, "Inconnu", de, "Unbekannt", kt, "mikakuninn"}};
inline constexpr EnumEntry special{253, {"Spcl", fr, "Spécial", de, "Sonder", kt, "supesyaru"}};

}  // namespace items::variables::code_tables::reserved
