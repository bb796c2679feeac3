// Commands, transactions, data items, response codes.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <optional>
#include <string>

#include "host/commands.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/shared_entries.h"
#include "platform/hostlib/stored.h"

namespace platform::hostlib {

// Item type, mask and the two flags are stored properties
// (host/properties.def); setting the reference also notes that it was set.
class DataItem final : public StoredObject<host::IDDDataItem> {
 public:
  DataItem() : Stored(class_of<DataItem>("DataItem")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r) override { note("SetItemRef", r), ref = std::move(r), ref_set = true; }
  host::Ptr<host::IDDItemRef> ItemRef() const override { return note("ItemRef"), ref; }
  void SetConstant(const host::Value& c) override {
    note("SetConstant", c);
    constant = std::make_unique<host::Value>(c);
  }
  host::Value Constant() const override { return note("Constant"), constant_value(); }
  // Without recording: the constant given, or the empty value.
  const host::Value& constant_value() const {
    static const host::Value none;
    return constant ? *constant : none;
  }

  host::Ptr<host::IDDItemRef> ref;
  bool ref_set = false;
  std::unique_ptr<host::Value> constant;  // only constant items have one
};

// A data item as the list keeps it once shared, with its reference.
struct DataItemTraits {
  using Object = DataItem;
  using Interface = host::IDDDataItem;
  struct Data {
    std::int32_t key = 0;  // unused: the list is positioned
    std::int32_t item_type = host::data_item_reference;
    std::int32_t mask = 0;
    std::int32_t kind = -1;  // the reference's
    Text name;               // the reference's
    bool ref_set = false, has_ref = false, info = false, index = false, has_constant = false;
    host::Value constant;
    friend bool operator==(const Data&, const Data&) = default;
  };
  static Data read(std::int32_t key, const DataItem& d) {
    Data out;
    out.key = key;
    out.item_type = d.item_type;
    out.mask = d.mask;
    out.ref_set = d.ref_set;
    out.info = d.info;
    out.index = d.index;
    if (const auto* r = item_ref(d.ref.get())) {
      out.has_ref = true;
      out.name = r->name;
      out.kind = r->kind;
    }
    if (d.constant) {
      out.has_constant = true;
      out.constant = *d.constant;
    }
    return out;
  }
  static void fill(DataItem& d, const Data& in) {
    d.item_type = in.item_type;
    d.mask = in.mask;
    d.ref_set = in.ref_set;
    d.info = in.info;
    d.index = in.index;
    if (in.has_ref) {
      auto ref = std::make_shared<ItemRef>();
      ref->name = in.name;
      ref->kind = in.kind;
      d.ref = std::move(ref);
    }
    if (in.has_constant) d.constant = std::make_unique<host::Value>(in.constant);
  }
  // Its reference held by it alone (not one that an array element or a
  // member also holds), and no object as its constant.
  static bool parts_alone(const DataItem& d) {
    if (d.constant && d.constant->type() == host::ValueType::object) return false;
    if (!d.ref) return true;
    const auto* r = item_ref(d.ref.get());
    return r && d.ref.use_count() == 1 && !r->has_serial();
  }
  static std::size_t hash(const Data& d);
};

class DataItemList final : public SharedPositionedList<DataItemTraits, host::IDDDataItemList> {
 public:
  DataItemList() : SharedPositionedList(class_of<DataItemList>("DataItemList")) {}
};

// Its properties are the stored ones (host/properties.def).
class Transaction final : public StoredObject<host::IDDTransaction> {
 public:
  Transaction() : Stored(class_of<Transaction>("Transaction")) {}
};

class TransactionList final : public AppendList<host::IDDTransaction, host::IDDTransactionList> {
 public:
  TransactionList() : AppendList(class_of<TransactionList>("TransactionList")) {}
};

// Its properties are the stored ones (host/properties.def).
class ResponseCode final : public StoredObject<host::IDDResponseCode> {
 public:
  ResponseCode() : Stored(class_of<ResponseCode>("ResponseCode")) {}
};

// A response code as the list keeps it once shared.
struct ResponseCodeTraits {
  using Object = ResponseCode;
  using Interface = host::IDDResponseCode;
  struct Data {
    std::int32_t key = 0;  // unused: the list appends
    std::int32_t value = 0, type = 0;
    Text description, help;
    friend bool operator==(const Data&, const Data&) = default;
  };
  static Data read(std::int32_t key, const ResponseCode& r) { return {key, r.value, r.type, r.description, r.help}; }
  static void fill(ResponseCode& r, const Data& d) {
    r.value = d.value;
    r.type = d.type;
    r.description = d.description;
    r.help = d.help;
  }
  static std::size_t hash(const Data& d);
  static bool parts_alone(const ResponseCode&) { return true; }
};

// Add appends. The codes are shared with every list of the same codes once
// the command is built (shared_entries.h).
class ResponseCodeList final : public HostObject, public host::IDDResponseCodeList {
 public:
  ResponseCodeList() : HostObject(class_of<ResponseCodeList>("ResponseCodeList")) {}
  void Add(host::Ptr<host::IDDResponseCode> element) override {
    note("Add", element);
    codes.add(0, std::move(element));
  }
  std::int32_t Count() const override {
    note("Count");
    return static_cast<std::int32_t>(codes.size());
  }
  host::Ptr<host::IDDResponseCode> Item(std::int32_t position) const override {
    note("Item", position);
    if (position < 0 || static_cast<std::size_t>(position) >= codes.size())
      throw host::Error(host::E_INVALIDARG, class_name(), "position " + std::to_string(position) + " out of range");
    return codes.at(static_cast<std::size_t>(position));
  }

  SharedEntries<ResponseCodeTraits> codes;
};

// Number, operation and the response codes are stored properties
// (host/properties.def); the transaction list exists from creation.
class Command final : public StoredObject<host::IDDHartCommand, ItemObject> {
 public:
  Command() : Stored(class_of<Command>("Command")) {}
  void SetItemRef(host::Ptr<host::IDDItemRef> r, std::int32_t first, std::int32_t second) override {
    note("SetItemRef", r, first, second);
    set_ref(std::move(r));
  }
  host::Ptr<host::IDDItem> AsItem() override { return generic(); }
  host::Ptr<host::IDDHartCommand> AsCommand() override { return typed_self<Command>("AsCommand"); }
  host::Ptr<host::IDDTransactionList> Transactions() const override { return note("Transactions"), transactions; }

  std::shared_ptr<TransactionList> transactions = std::make_shared<TransactionList>();
};

}  // namespace platform::hostlib
