// HART commands, their transactions, data items and response codes.
#pragma once

#include <cstdint>
#include <string>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

enum CommandOperation : std::int32_t { operation_read = 0, operation_write = 1, operation_command = 2 };

enum ResponseCodeType : std::int32_t {
  response_success = 0,
  response_misc_warning = 1,
  response_data_entry_warning = 2,
  response_data_entry_error = 3,
  response_mode_error = 4,
  response_process_error = 5,
  response_misc_error = 6,
};

enum DataItemType : std::int32_t { data_item_constant = 0, data_item_reference = 1 };

class HOST_API IDDDataItem : public virtual Unknown {
 public:
  virtual void SetItemType(std::int32_t type) = 0;
  virtual std::int32_t ItemType() const = 0;
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItemRef> ItemRef() const = 0;
  virtual void SetMask(std::int32_t mask) = 0;
  virtual std::int32_t Mask() const = 0;
  virtual void SetInfoFlag(bool on) = 0;
  virtual bool InfoFlag() const = 0;
  virtual void SetIndexFlag(bool on) = 0;
  virtual bool IndexFlag() const = 0;
  virtual void SetConstant(const Value& constant) = 0;
  virtual Value Constant() const = 0;
};

class HOST_API IDDDataItemList : public virtual Unknown {
 public:
  // before = 1 inserts at the front; before = 0 appends.
  virtual void Add(Ptr<IDDDataItem> item, std::int32_t before, std::int32_t after) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDDataItem> Item(std::int32_t position) const = 0;
};

class HOST_API IDDTransaction : public virtual Unknown {
 public:
  virtual void SetNumber(std::int32_t number) = 0;
  virtual std::int32_t Number() const = 0;
  virtual void SetRequest(Ptr<IDDDataItemList> list) = 0;
  virtual Ptr<IDDDataItemList> Request() const = 0;
  virtual void SetReply(Ptr<IDDDataItemList> list) = 0;
  virtual Ptr<IDDDataItemList> Reply() const = 0;
};

class HOST_API IDDTransactionList : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDTransaction> transaction) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDTransaction> Item(std::int32_t position) const = 0;
};

class HOST_API IDDResponseCode : public virtual Unknown {
 public:
  virtual void SetValue(std::int32_t value) = 0;
  virtual std::int32_t Value() const = 0;
  virtual void SetType(std::int32_t type) = 0;
  virtual std::int32_t Type() const = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual std::string Description() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
};

class HOST_API IDDResponseCodeList : public virtual Unknown {
 public:
  virtual void Add(Ptr<IDDResponseCode> code) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Ptr<IDDResponseCode> Item(std::int32_t position) const = 0;
};

class HOST_API IDDHartCommand : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref, std::int32_t first, std::int32_t second) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetNumber(std::int32_t number) = 0;
  virtual std::int32_t Number() const = 0;
  virtual void SetOperation(std::int32_t operation) = 0;
  virtual std::int32_t Operation() const = 0;
  // The transaction list exists from creation.
  virtual Ptr<IDDTransactionList> Transactions() const = 0;
  virtual void SetResponseCodes(Ptr<IDDResponseCodeList> list) = 0;
  virtual Ptr<IDDResponseCodeList> ResponseCodes() const = 0;
};

}  // namespace host
