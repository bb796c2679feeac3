// Variables, their type descriptors and entries.
#pragma once

#include <cstdint>
#include <string>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

// A set of numbered boolean flags (variable class, handling, status flags).
class HOST_API IDDFlagSet : public virtual Unknown {
 public:
  // Flags are addressed by number. The class numbers this device uses are the items::class_flag
  // constants (0 and 7 to 12). Handling sets use the Handling indices 0 and 1.
  virtual void SetFlag(std::int32_t index, bool on) = 0;
  virtual bool Flag(std::int32_t index) const = 0;
  virtual std::int32_t Count() const = 0;
};

// An ordered list of (index, value) pairs: minimum and maximum values.
class HOST_API IDDValueList : public virtual Unknown {
 public:
  // IndexAt and ValueAt take the same position, so a reader pairs each limit's index with its
  // value by walking the positions that Count() reports. IDDTypeSpec returns one such list for
  // minima and one for maxima.
  virtual std::int32_t Count() const = 0;
  virtual std::int32_t IndexAt(std::int32_t position) const = 0;
  virtual Value ValueAt(std::int32_t position) const = 0;
};

// Unlike IDDValueList, it holds bare values with no paired index; IDDTypeSpec attaches one through
// SetIndexValues.
class HOST_API IDDIndexValueList : public virtual Unknown {
 public:
  virtual void Add(const Value& index) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Value Item(std::int32_t position) const = 0;
};

// One choice of an enumerated variable: its numeric value, the text shown for it and its help.
// IDDTypeSpec files it under that value with AddEnumValue.
class HOST_API IDDEnumValue : public virtual Unknown {
 public:
  virtual void SetValue(std::int32_t value) = 0;
  virtual std::int32_t Value() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual std::string Description() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
};

// An output code with its own numbered flags; a status class gathers several of these through an
// IDDOutputClassList.
class HOST_API IDDOutputClass : public virtual Unknown {
 public:
  virtual void SetOutput(std::int32_t code) = 0;
  virtual std::int32_t Output() const = 0;
  virtual void SetFlag(std::int32_t index, bool on) = 0;
  virtual bool Flag(std::int32_t index) const = 0;
};

class HOST_API IDDOutputClassList : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDOutputClass> output_class) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDOutputClass> Item(std::int32_t position) const = 0;
};

// Offers the same flag operations as IDDFlagSet but is a separate interface, and adds an attached
// list of output classes.
class HOST_API IDDStatusClass : public virtual Unknown {
 public:
  virtual void SetFlag(std::int32_t index, bool on) = 0;
  virtual bool Flag(std::int32_t index) const = 0;
  virtual std::int32_t Count() const = 0;
  virtual void SetOutputClasses(Ptr<IDDOutputClassList> list) = 0;
  virtual Ptr<IDDOutputClassList> OutputClasses() const = 0;
};

// One bit of a bit-enumerated variable: besides the value, description and help that IDDEnumValue
// has, it links an action list, a class flag set and a status class, each set by its own call.
class HOST_API IDDBitEnumValue : public virtual Unknown {
 public:
  virtual void SetValue(std::int32_t bit) = 0;
  virtual std::int32_t Value() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual std::string Description() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
  virtual void SetActions(Ptr<IDDReferenceList> actions) = 0;
  virtual Ptr<IDDReferenceList> Actions() const = 0;
  virtual void SetClass(Ptr<IDDFlagSet> item_class) = 0;
  virtual Ptr<IDDFlagSet> Class() const = 0;
  virtual void SetStatusClass(Ptr<IDDStatusClass> status_class) = 0;
  virtual Ptr<IDDStatusClass> StatusClass() const = 0;
};

// Type codes of variables.
enum TypeCode : std::int32_t {
  // These are the codes IDDTypeSpec::SetTypeCode stores; its parameter is a plain int32, so the
  // type system does not hold callers to this list.
  type_float = 0,
  type_double = 1,
  type_integer = 2,
  type_unsigned = 3,
  type_enumerated = 4,
  type_bit_enumerated = 5,
  type_index = 6,
  type_ascii = 7,
  type_packed_ascii = 8,
  type_password = 9,
  type_bitstring = 10,
  type_date = 11,
};

class HOST_API IDDTypeSpec : public virtual Unknown {
 public:
  virtual void SetTypeCode(std::int32_t code) = 0;
  virtual std::int32_t TypeCode() const = 0;
  virtual void SetSize(std::int16_t size) = 0;
  virtual std::int16_t Size() const = 0;
  virtual void SetScalingFactor(const Value& factor) = 0;
  virtual Value ScalingFactor() const = 0;
  virtual void SetArithmeticOption(std::int32_t option) = 0;
  virtual std::int32_t ArithmeticOption() const = 0;
  virtual void SetDisplayFormat(const std::string& format) = 0;
  virtual std::string DisplayFormat() const = 0;
  virtual void SetEditFormat(const std::string& format) = 0;
  virtual std::string EditFormat() const = 0;
  // Each limit is added with its own index, so several minima or maxima can stand side by side and
  // come back as index/value pairs from MinValues and MaxValues.
  virtual void AddMinValue(std::int32_t index, const Value& value) = 0;
  virtual void AddMaxValue(std::int32_t index, const Value& value) = 0;
  virtual Ptr<IDDValueList> MinValues() const = 0;
  virtual Ptr<IDDValueList> MaxValues() const = 0;

  // The highest value is set apart from the entries; EnumValue finds an entry by its value,
  // EnumValueAt by its position in the list.
  virtual void SetHighestEnumValue(std::int32_t value) = 0;
  virtual std::int32_t HighestEnumValue() const = 0;
  virtual void AddEnumValue(std::int32_t value, Ptr<IDDEnumValue> entry) = 0;
  // The entry of that value, or null.
  virtual Ptr<IDDEnumValue> EnumValue(std::int32_t value) = 0;
  virtual std::int32_t EnumValueCount() const = 0;
  virtual Ptr<IDDEnumValue> EnumValueAt(std::int32_t position) const = 0;

  // Bit entries follow the same pattern, but are keyed by bit and are read back only by position.
  virtual void SetHighestBitValue(std::int32_t bit) = 0;
  virtual std::int32_t HighestBitValue() const = 0;
  virtual void AddBitEnumValue(std::int32_t bit, Ptr<IDDBitEnumValue> entry) = 0;
  virtual std::int32_t BitEnumValueCount() const = 0;
  virtual Ptr<IDDBitEnumValue> BitEnumValueAt(std::int32_t position) const = 0;

  virtual void SetIndexedArray(Ptr<IDDItemArray> array) = 0;
  virtual Ptr<IDDItemArray> IndexedArray() const = 0;
  virtual void SetIndexValues(Ptr<IDDIndexValueList> list) = 0;
  virtual Ptr<IDDIndexValueList> IndexValues() const = 0;
};

// Handling flag indices.
enum Handling : std::int32_t { handling_write = 0, handling_read = 1 };

// A variable gathers its item reference, texts, class and handling flags, type descriptor, unit
// and post-edit actions, and the host's current value with a validity mark that is set separately.
class HOST_API IDDVariable : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetLabel(const std::string& text) = 0;
  virtual std::string Label() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
  // The class set exists from creation.
  virtual Ptr<IDDFlagSet> Class() const = 0;
  // index is one of the Handling constants: handling_write 0 or handling_read 1.
  virtual void SetHandling(std::int32_t index, bool on) = 0;
  virtual Ptr<IDDFlagSet> Handling() const = 0;
  // The type descriptor exists from creation.
  virtual Ptr<IDDTypeSpec> TypeSpec() const = 0;
  virtual void SetTypeSpec(Ptr<IDDTypeSpec> type_desc) = 0;
  virtual void SetConstantUnit(const std::string& unit) = 0;
  virtual std::string ConstantUnit() const = 0;
  virtual void SetPostEditActions(Ptr<IDDReferenceList> actions, std::int32_t first, std::int32_t second) = 0;
  virtual Ptr<IDDReferenceList> PostEditActions() const = 0;
  // The host's current value of the variable; empty until the host sets one.
  virtual host::Value Value() const = 0;
  virtual void SetValue(const host::Value& value) = 0;
  virtual Bool16 Validity() const = 0;
  virtual void SetValidity(Bool16 valid) = 0;
};

}  // namespace host
