// Forward declarations of every host interface.
#pragma once

#include "host/object.h"

namespace host {

#define HOST_INTERFACE(Interface) class Interface;
#include "host/interfaces.def"

}  // namespace host
