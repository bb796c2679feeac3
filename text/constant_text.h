// Constant texts passed to a host as strings.
//
// A host operation takes its texts as std::string. The names in the
// catalogues are constants of the program; making a string of one for every
// call costs an allocation for most of them, on every model a host builds.
#pragma once

#include <string>
#include <string_view>

namespace text {

// A string equal to `constant`, made once per thread for each constant and
// kept, at the same address, for the thread's life. Only for texts that stay
// where they are and never change (the catalogues' names): the string is
// found by where the text is stored.
const std::string& held(std::string_view constant);

}  // namespace text
