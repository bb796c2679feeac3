// Variables, type descriptors, flag sets and entries.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/variables.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/shared_entries.h"
#include "platform/hostlib/stored.h"

namespace platform::hostlib {

// Up to 16 numbered booleans in two bytes: a host keeps many of them.
class Flags {
 public:
  constexpr Flags() = default;
  constexpr Flags(std::size_t count, bool on) { assign(count, on); }
  constexpr std::size_t size() const { return count_; }
  constexpr bool operator[](std::size_t i) const { return (bits_ >> i) & 1u; }
  constexpr bool at(std::size_t i) const { return i < count_ ? (*this)[i] : throw std::out_of_range("flag index"); }
  constexpr void set(std::size_t i, bool on) {
    if (i >= count_) throw std::out_of_range("flag index");
    bits_ = static_cast<std::uint16_t>(on ? bits_ | (1u << i) : bits_ & ~(1u << i));
  }
  constexpr void assign(std::size_t count, bool on) {
    if (count > 16) throw std::out_of_range("at most 16 flags");
    count_ = static_cast<std::uint8_t>(count);
    bits_ = static_cast<std::uint16_t>(on ? (1u << count) - 1u : 0u);
  }
  friend constexpr bool operator==(const Flags&, const Flags&) = default;

 private:
  std::uint16_t bits_ = 0;
  std::uint8_t count_ = 0;
};

// A fixed number of boolean flags; an index outside them is an invalid argument.
template <class Interface>
class FlagSetOf : public HostObject, public Interface {
 public:
  FlagSetOf(ClassNumber number, std::size_t count) : HostObject(number), flags(count, false) {}
  void SetFlag(std::int32_t index, bool on) override {
    note("SetFlag", index, on);
    flags.set(checked(index), on);
  }
  bool Flag(std::int32_t index) const override {
    note("Flag", index);
    return flags[checked(index)];
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(flags.size());
  }
  // The indices switched on, ascending.
  std::vector<std::int32_t> on_indices() const {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < flags.size(); ++i)
      if (flags[i]) out.push_back(static_cast<std::int32_t>(i));
    return out;
  }

  Flags flags;

 private:
  std::size_t checked(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= flags.size())
      throw host::Error(host::E_INVALIDARG, class_name(), "flag index " + std::to_string(index) + " out of range");
    return static_cast<std::size_t>(index);
  }
};

class FlagSet final : public FlagSetOf<host::IDDFlagSet> {
 public:
  explicit FlagSet(std::size_t count) : FlagSetOf(class_of<FlagSet>("FlagSet"), count) {}
};

class ValueList final : public HostObject, public host::IDDValueList {
 public:
  ValueList() : HostObject(class_of<ValueList>("ValueList")) {}
  std::int32_t Count() const override { return static_cast<std::int32_t>(entries.size()); }
  std::int32_t IndexAt(std::int32_t position) const override {
    return at_position(entries, position, "ValueList").first;
  }
  host::Value ValueAt(std::int32_t position) const override {
    return at_position(entries, position, "ValueList").second;
  }
  std::vector<std::pair<std::int32_t, host::Value>> entries;
};

class IndexValueList final : public HostObject, public host::IDDIndexValueList {
 public:
  IndexValueList() : HostObject(class_of<IndexValueList>("IndexValueList")) {}
  void Add(const host::Value& index) override {
    note("Add", index);
    values.push_back(index);
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(values.size());
  }
  host::Value Item(std::int32_t position) const override {
    note("Item", position);
    return at_position(values, position, "IndexValueList");
  }
  std::vector<host::Value> values;
};

// Its properties are the stored ones (host/properties.def).
class EnumValue final : public StoredObject<host::IDDEnumValue> {
 public:
  EnumValue() : Stored(class_of<EnumValue>("EnumValue")) {}
};

// An enumeration entry as the type descriptor keeps it once shared.
struct EnumEntryTraits {
  using Object = EnumValue;
  using Interface = host::IDDEnumValue;
  struct Data {
    std::int32_t key = 0;  // the value it was added under
    std::int32_t value = 0;
    Text description, help;
    friend bool operator==(const Data&, const Data&) = default;
  };
  static Data read(std::int32_t key, const EnumValue& e) { return {key, e.value, e.description, e.help}; }
  static void fill(EnumValue& e, const Data& d) {
    e.value = d.value;
    e.description = d.description;
    e.help = d.help;
  }
  static std::size_t hash(const Data& d);
  static bool parts_alone(const EnumValue&) { return true; }
};
using EnumEntries = SharedEntries<EnumEntryTraits>;

class OutputClass final : public StoredObject<host::IDDOutputClass> {
 public:
  OutputClass() : Stored(class_of<OutputClass>("OutputClass")) {}
  void SetFlag(std::int32_t index, bool on) override {
    note("SetFlag", index, on);
    flags.set(check(index), on);
  }
  bool Flag(std::int32_t index) const override { return note("Flag", index), flags[check(index)]; }

  Flags flags{2, false};

 private:
  static std::size_t check(std::int32_t index) {
    if (index < 0 || index > 1) throw host::Error(host::E_INVALIDARG, "OutputClass", "flag index out of range");
    return static_cast<std::size_t>(index);
  }
};

class OutputClassList final : public AppendList<host::IDDOutputClass, host::IDDOutputClassList> {
 public:
  OutputClassList() : AppendList(class_of<OutputClassList>("OutputClassList")) {}
};

class StatusClass final : public Stored<host::IDDStatusClass, FlagSetOf<host::IDDStatusClass>> {
 public:
  StatusClass() : Stored(class_of<StatusClass>("StatusClass"), 16) {}
};

// Its properties are the stored ones (host/properties.def).
class BitEnumValue final : public StoredObject<host::IDDBitEnumValue> {
 public:
  BitEnumValue() : Stored(class_of<BitEnumValue>("BitEnumValue")) {}
};

// The scalar properties, the indexed array and the index values are the
// stored ones (host/properties.def).
class TypeSpec final : public StoredObject<host::IDDTypeSpec> {
 public:
  TypeSpec() : Stored(class_of<TypeSpec>("TypeSpec")) {}

  void AddMinValue(std::int32_t index, const host::Value& v) override {
    note("AddMinValue", index, v);
    add_limit(min_values, index, v);
  }
  void AddMaxValue(std::int32_t index, const host::Value& v) override {
    note("AddMaxValue", index, v);
    add_limit(max_values, index, v);
  }
  host::Ptr<host::IDDValueList> MinValues() const override { return note("MinValues"), limits(min_values); }
  host::Ptr<host::IDDValueList> MaxValues() const override { return note("MaxValues"), limits(max_values); }

  void AddEnumValue(std::int32_t v, host::Ptr<host::IDDEnumValue> entry) override {
    note("AddEnumValue", v, entry);
    enum_values.add(v, std::move(entry));
  }
  host::Ptr<host::IDDEnumValue> EnumValue(std::int32_t v) override {
    note("EnumValue", v);
    return enum_value(v);
  }
  std::int32_t EnumValueCount() const override {
    return note("EnumValueCount"), static_cast<std::int32_t>(enum_values.size());
  }
  host::Ptr<host::IDDEnumValue> EnumValueAt(std::int32_t position) const override {
    note("EnumValueAt", position);
    if (position < 0 || static_cast<std::size_t>(position) >= enum_values.size())
      throw host::Error(host::E_INVALIDARG, "TypeSpec", "position " + std::to_string(position) + " out of range");
    return enum_values.at(static_cast<std::size_t>(position));
  }

  void AddBitEnumValue(std::int32_t b, host::Ptr<host::IDDBitEnumValue> entry) override {
    note("AddBitEnumValue", b, entry);
    bit_enum_values.emplace_back(b, std::move(entry));
  }
  std::int32_t BitEnumValueCount() const override {
    return note("BitEnumValueCount"), static_cast<std::int32_t>(bit_enum_values.size());
  }
  host::Ptr<host::IDDBitEnumValue> BitEnumValueAt(std::int32_t position) const override {
    return note("BitEnumValueAt", position), at_position(bit_enum_values, position, "TypeSpec").second;
  }

  static void add_limit(std::shared_ptr<ValueList>& list, std::int32_t index, const host::Value& v) {
    if (!list) list = std::make_shared<ValueList>();
    list->entries.emplace_back(index, v);
  }
  static host::Ptr<host::IDDValueList> limits(const std::shared_ptr<ValueList>& list) {
    static const auto none = std::make_shared<ValueList>();
    return list ? list : none;
  }

  // Without recording: the limits given so far (an empty list for none).
  const ValueList& min_list() const { return static_cast<const ValueList&>(*limits(min_values)); }
  const ValueList& max_list() const { return static_cast<const ValueList&>(*limits(max_values)); }

  // Without recording: the first entry added under this value, or null.
  host::Ptr<host::IDDEnumValue> enum_value(std::int32_t v) const {
    for (std::size_t i = 0; i < enum_values.size(); ++i)
      if (enum_values.key_at(i) == v) return enum_values.at(i);
    return nullptr;
  }

  // Made with the first limit: most variables have none.
  std::shared_ptr<ValueList> min_values, max_values;
  // Shared with every descriptor of the same entries once built (shared_entries.h).
  EnumEntries enum_values;
  std::vector<std::pair<std::int32_t, host::Ptr<host::IDDBitEnumValue>>> bit_enum_values;
};

// A host object that lives inside another and is handed out under the
// owner's lifetime.
template <class T>
struct Part {
  template <class... Args>
  explicit Part(Args&&... args) : object(std::forward<Args>(args)...) {}
  T* operator->() { return &object; }
  const T* operator->() const { return &object; }
  T& operator*() { return object; }
  const T& operator*() const { return object; }
  T object;
};

// Label, help, constant unit, value and validity are stored properties
// (host/properties.def).
class Variable final : public StoredObject<host::IDDVariable, ItemObject> {
 public:
  static constexpr std::size_t class_flag_count = 13;

  // A part of this variable, shared under the variable's own lifetime.
  template <class T>
  host::Ptr<T> part(const Part<T>& p) const {
    return host::Ptr<T>(const_cast<Variable*>(this)->shared_from_this(), const_cast<T*>(&p.object));
  }

  Variable() : Stored(class_of<Variable>("Variable")) {}

  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), set_ref(std::move(r)); }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDVariable> AsVariable() override { return typed_self<Variable>("AsVariable"); }
  host::Ptr<host::IDDFlagSet> Class() const override { return note("Class"), part(item_class); }
  void SetHandling(std::int32_t index, bool on) override {
    note("SetHandling", index, on);
    if (index != host::handling_write && index != host::handling_read)
      throw host::Error(host::E_INVALIDARG, "Variable", "handling index out of range");
    handling_set = true;
    handling->flags.set(static_cast<std::size_t>(index), on);
  }
  host::Ptr<host::IDDFlagSet> Handling() const override { return note("Handling"), part(handling); }
  host::Ptr<host::IDDTypeSpec> TypeSpec() const override { return note("TypeSpec"), type_spec; }
  void SetTypeSpec(host::Ptr<host::IDDTypeSpec> s) override { note("SetTypeSpec", s), type_spec = std::move(s); }
  void SetPostEditActions(host::Ptr<host::IDDReferenceList> a, std::int32_t first, std::int32_t second) override {
    note("SetPostEditActions", a, first, second);
    post_edit_actions = std::move(a);
  }
  host::Ptr<host::IDDReferenceList> PostEditActions() const override {
    return note("PostEditActions"), post_edit_actions;
  }

  // The class set and the handling live inside the variable: a host keeps
  // thousands of variables, and they exist from creation anyway.
  Part<FlagSet> item_class{class_flag_count};
  Part<FlagSet> handling{2};
  bool handling_set = false;
  host::Ptr<host::IDDTypeSpec> type_spec = std::make_shared<hostlib::TypeSpec>();
  host::Ptr<host::IDDReferenceList> post_edit_actions;
};

}  // namespace platform::hostlib
