// When two values of a variable are the same: when they encode to the same
// bytes on the wire for the variable's type and size. 0.4 typed by a user and
// 0.4000000059604645 read from a file are the same float; "TAG" and "TAG   "
// the same packed text; an enumeration's 2 and 3 are not.
#pragma once

#include "host/value.h"
#include "tolvis/codec/frame_layout.h"

namespace tolvis::values {

// Values that have no encoding for the type (empty, of the wrong kind, out of
// the field's range, a type HART commands do not carry) are the same only
// when they are identical (host::Value's ==).
bool same_on_wire(const codec::VariableType& type, const host::Value& a, const host::Value& b);

}  // namespace tolvis::values
