// The host library's class factory: a new, empty object of each class.
#include "host/create.h"

#include "platform/hostlib/commands.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace host {

#define HOST_CLASS(I, Class)                                                                          \
  template <>                                                                                         \
  Ptr<I> create<I>() {                                                                                \
    auto object = std::make_shared<platform::hostlib::Class>();                                       \
    if (platform::hostlib::recorder().on()) platform::hostlib::recorder().record(*object, "new", {}); \
    return object;                                                                                    \
  }
#include "host/interfaces.def"

}  // namespace host
