// The attributes that a variable reads from other items while it is built.
//
// Each hook is named by a catalogue row (`RuntimeHook`) and reads the item
// that the row names in `depends_on` through the host's kernel, afresh on
// every build: the result follows the values the host holds at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/host.h"
#include "items/variables/lock_codes.h"
#include "items/variables/variable_row.h"

namespace items::variables::runtime {

// Enumeration entries whose descriptions are those of the code table's
// entries of the same values; one lookup of the table per entry.
void copy_enum_descriptions(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                            host::IDDTypeSpec& type_desc);
// The same for bit entries, which then have no status class.
void copy_bit_descriptions(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                           host::IDDTypeSpec& type_desc);

// The display format that the value of the format variable selects.
void set_display_format_by_value(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                                 host::IDDTypeSpec& type_desc);

// Read and write while the lock variable holds the unlock code, read only
// otherwise (also while it holds no value).
void set_handling_by_lock(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel,
                          host::IDDVariable& variable);

// The allowed values of an INDEX variable: the element indexes of its array.
void set_index_values(const VariableRow& row, const host::Ptr<host::IDDKernel>& kernel, host::IDDTypeSpec& type_desc);

// The display formats by value of the format variable, and the one for any
// other value.
struct FormatChoice {
  std::int32_t value;
  std::string_view display_format;
};
inline constexpr std::array<FormatChoice, 5> display_formats{
    {{0, "6.0f"}, {1, "7.1f"}, {2, "7.2f"}, {3, "7.3f"}, {4, "7.4f"}}};
inline constexpr std::string_view other_display_format = "6.0f";

// The code that unlocks the transmitter's sensor table.
inline constexpr std::int32_t unlock_code = lock::sensor_table_unlocked;

}  // namespace items::variables::runtime
