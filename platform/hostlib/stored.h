// The accessors of the plain store/answer properties (host/properties.def):
// for each interface listed there, Stored<Interface, Base> implements its
// listed getters and setters over fields of the same names as the rows'
// members, recording each call as the hand-written operations do. A host
// class derives from it and writes the rest of its interface by hand.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "host/commands.h"
#include "host/menus.h"
#include "host/methods.h"
#include "host/relations.h"
#include "host/variables.h"
#include "platform/hostlib/host_object.h"
#include "platform/hostlib/text.h"

namespace platform::hostlib {

// How a property of type T is passed to its setter, and how it is kept:
// texts as stored texts (text.h).
template <class T>
using SetterParameter =
    std::conditional_t<std::is_same_v<T, std::string> || std::is_same_v<T, host::Value>, const T&, T>;
template <class T>
using StoredField = std::conditional_t<std::is_same_v<T, std::string>, Text, T>;

// Whether a property holds an object (a list, a reference) rather than a
// value: a copier copies such a property by hand, since it needs an object
// of its own.
template <class T>
inline constexpr bool holds_object = false;
template <class T>
inline constexpr bool holds_object<std::shared_ptr<T>> = true;

// A host-library object and the one interface it implements.
template <class Object, class Interface>
class Implements : public Object, public Interface {
 public:
  using Object::Object;
};

template <class Interface, class Base>
class Stored;

// clang-format off
#define HOST_PROPERTIES_BEGIN(Interface)           \
  template <class Base>                            \
  class Stored<host::Interface, Base> : public Base { \
   public:                                         \
    using Base::Base;
#define HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Initial, Key) \
  void Setter(SetterParameter<Type> v) override { this->note(#Setter, v), Member = std::move(v); } \
  Type Getter() const override { return this->note(#Getter), Member; } \
  StoredField<Type> Member = Initial;
#define HOST_STATE_PROPERTY(Interface, Getter, Setter, Type, Member, Initial) \
  HOST_PROPERTY(Interface, Getter, Setter, Type, Member, Initial, "")
#define HOST_OPTIONAL_PROPERTY(Interface, Getter, Setter, Type, Member, Unset, Key) \
  void Setter(SetterParameter<Type> v) override { this->note(#Setter, v), Member = std::move(v); } \
  Type Getter() const override { return this->note(#Getter), Member.value_or(Unset); } \
  std::optional<StoredField<Type>> Member;
#define HOST_PROPERTIES_END(Interface) };
// clang-format on
#include "host/properties.def"

// An object of this library that implements Interface, with the stored
// properties of the interface.
template <class Interface, class Object = HostObject>
using StoredObject = Stored<Interface, Implements<Object, Interface>>;

}  // namespace platform::hostlib
