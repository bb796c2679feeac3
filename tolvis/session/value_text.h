// A variable's value as the user types and reads it, by the variable's type
// descriptor: numbers in the display format, enumerations by their
// descriptions, packed texts and dates as text.
#pragma once

#include <string>
#include <string_view>

#include "host/host.h"
#include "tolvis/session/language.h"
#include "tolvis/values/text.h"

namespace tolvis::session {

// The value that `text` stands for, checked against the type: the field's
// size, the minimum and maximum, the enumeration's entries (by value or by a
// description in any of its languages, case and surrounding blanks aside),
// an INDEX variable's allowed indices, the packed text's length and
// character set, the date. Throws SessionError naming the variable and the
// reason.
//
// Kinds and sizes as tolvis/values/parse.h takes them: FLOAT a 32-bit float;
// the integer kinds a 32-bit integer (a double for unsigned values above
// 2147483647); PACKED_ASCII the text in capitals; DATE the text "yyyy-mm-dd".
// Numbers take the point as decimal mark, and the comma too when `mark` is
// the comma (text a German or French user typed).
host::Value parse_value(const std::string& variable, host::IDDTypeSpec& type_desc, std::string_view text,
                        values::DecimalMark mark = values::DecimalMark::point);

// The decimal mark of numbers shown to people in `language`: the comma in
// German and French.
values::DecimalMark decimal_mark(Language language);

// The value for display, without unit: numbers in the display format ("%G"
// when it has none; the leading blanks of a field width trimmed), an
// enumerated value by its description in `language` (the number when it has
// none), a bit-enumerated value as its hexadecimal byte and the descriptions
// of its set bits, texts as they are. Numbers with the language's decimal
// mark: text for people (terminal, report, pictures).
std::string format_value(const host::Value& value, host::IDDTypeSpec& type_desc, Language language);
// The same with the decimal mark given: the point for text that machines
// read (JSON, datasets, CSV, traces).
std::string format_value(const host::Value& value, host::IDDTypeSpec& type_desc, Language language,
                         values::DecimalMark mark);

// The description of an enumeration entry in `language`, surrounding blanks
// trimmed; empty when the value has no entry.
std::string enum_text(host::IDDTypeSpec& type_desc, std::int32_t value, Language language);

}  // namespace tolvis::session
