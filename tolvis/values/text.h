// Values as text: for people by the variable's display format and the
// language's decimal mark; for machines (datasets, CSV, traces, anything read
// back) always with a point and in the shortest form that reads back the same.
#pragma once

#include <string>
#include <string_view>

#include "host/value.h"

namespace tolvis::values {

// The character between a number's whole part and its fraction in text for
// people: a comma in German and French, a point otherwise.
enum class DecimalMark { point, comma };

// The decimal mark of a language code ("en", "de", "fr", "ja").
DecimalMark decimal_mark_of(std::string_view language_code);

// A number for people: in the printf-style display format ("%G" when it has
// none; see platform/format/display_format.h), the leading blanks of a field
// width trimmed, with `mark` between whole part and fraction. Whole numbers
// shown by the placeholder format "G" (the format of every arithmetic
// variable that names none) stay whole: 12, not 12.0000 or 1.2E+01. Texts are
// shown as they are; an empty value as an empty text.
std::string text_for_people(const host::Value& value, std::string_view display_format, DecimalMark mark);

// A number for machines: integers as integers, a 4-byte float as the shortest
// decimal that reads back as the same float (0.4f: "0.4"), a double as the
// shortest that reads back as the same double; always a point. Not finite:
// "nan", "inf", "-inf". Texts as they are; empty: "".
std::string text_for_machines(const host::Value& value);

}  // namespace tolvis::values
