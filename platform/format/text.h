// Small text helpers that the host library and the program share.
#pragma once

#include <string_view>

namespace platform::format {

// The text without the white space (as the C locale's isspace sees it) at
// either end.
std::string_view trimmed(std::string_view text);

// Whether the two texts are equal but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace platform::format
