// host/properties.def against the hand-written interfaces and the host
// library: every listed getter and setter exists on the interface with the
// listed type (checked at compile time), and every listed property stores
// what it is given and answers it, recorded as the operation's name.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "host/create.h"
#include "platform/hostlib/commands.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/recorder.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace {

namespace hostlib = platform::hostlib;

template <class Type>
using Parameter = hostlib::SetterParameter<Type>;

// clang-format off
#define HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Initial, Key)                                     \
  static_assert(std::is_same_v<decltype(&host::Interface::Getter), Type (host::Interface::*)() const>,         \
                #Interface "::" #Getter " is not listed with its type");                                        \
  static_assert(std::is_same_v<decltype(&host::Interface::Setter), void (host::Interface::*)(Parameter<Type>)>, \
                #Interface "::" #Setter " is not listed with its type");
#define HOST_OPTIONAL_PROPERTY(Interface, Getter, Setter, Type, Member, Unset, Key) \
  HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Unset, Key)
#define HOST_STATE_PROPERTY(Interface, Getter, Setter, Type, Member, Initial) \
  HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Initial, "")
#include "host/properties.def"
// clang-format on

// The host-library class behind each interface (host/interfaces.def).
template <class Interface>
struct ClassOf;
#define HOST_CLASS(Interface, Class) \
  template <>                        \
  struct ClassOf<host::Interface> {  \
    using type = hostlib::Class;     \
  };
#include "host/interfaces.def"

// A value of each listed type other than the one a new object holds.
template <class T>
T sample();
template <>
std::int32_t sample() { return 1234567; }
template <>
std::int16_t sample() { return -321; }
template <>
bool sample() { return true; }
template <>
std::string sample() { return "stored text"; }
template <>
host::Value sample() { return host::Value(2.5f); }
template <>
host::Bool16 sample() { return host::Bool16::from(false); }
template <class T>
  requires requires { typename T::element_type; }
T sample() {
  if constexpr (std::is_same_v<T, host::Ptr<host::IDDFlagSet>>)
    return std::make_shared<hostlib::FlagSet>(2);  // made by the host only
  else
    return host::create<typename T::element_type>();
}

template <class T>
bool same(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, host::Value>)
    return a.describe() == b.describe() && a.type() == b.type();
  else if constexpr (std::is_same_v<T, host::Bool16>)
    return a.bits == b.bits;
  else
    return a == b;
}

TEST(Properties, EveryListedPropertyStoresAndAnswersAndIsRecorded) {
  std::size_t visited = 0, interfaces = 0;
  hostlib::RecordingScope recording;
#define HOST_PROPERTIES_BEGIN(Interface) ++interfaces;
#define HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Initial, Key)                        \
  {                                                                                                 \
    SCOPED_TRACE(#Interface "::" #Setter);                                                          \
    auto object = std::make_shared<ClassOf<host::Interface>::type>();                               \
    host::Interface& as_interface = *object;                                                        \
    const Type given = sample<Type>();                                                              \
    EXPECT_FALSE(same<Type>(as_interface.Getter(), given)) << "the sample is what a new object has"; \
    hostlib::recorder().start();                                                                    \
    as_interface.Setter(given);                                                                     \
    EXPECT_TRUE(same<Type>(as_interface.Getter(), given));                                          \
    const auto calls = hostlib::recorder().calls();                                                 \
    ASSERT_EQ(calls.size(), 2u);                                                                    \
    EXPECT_EQ(calls[0].operation, #Setter);                                                         \
    EXPECT_EQ(calls[1].operation, #Getter);                                                         \
    ++visited;                                                                                      \
  }
#define HOST_OPTIONAL_PROPERTY(Interface, Getter, Setter, Type, Member, Unset, Key) \
  HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Unset, Key)
#define HOST_STATE_PROPERTY(Interface, Getter, Setter, Type, Member, Initial) \
  HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Initial, "")
#include "host/properties.def"
  // Counted by hand from host/properties.def: 18 interfaces, 60 properties.
  EXPECT_EQ(interfaces, 18u);
  EXPECT_EQ(visited, 60u);
}

}  // namespace
