// Creating objects of the host library's classes.
//
// The server never constructs host objects itself: it asks the host library,
// which the server and every host share, for a new, empty object of a class,
// the way an automation client creates an object of another library.
#pragma once

#include "host/commands.h"
#include "host/items.h"
#include "host/menus.h"
#include "host/methods.h"
#include "host/picture.h"
#include "host/relations.h"
#include "host/variables.h"

namespace host {

// A new, empty object of the host library class that implements I.
template <class I>
Ptr<I> create();

#define HOST_CLASS(I, Class) \
  template <>                \
  HOST_API Ptr<I> create<I>();
#include "host/interfaces.def"

}  // namespace host
