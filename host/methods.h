// Methods, and the services that the host offers a running method.
#pragma once

#include <cstdint>
#include <string>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

class HOST_API IDDMethodClassSet : public virtual Unknown {
 public:
  virtual void SetFlag(std::int32_t index, bool on) = 0;
  virtual bool Flag(std::int32_t index) const = 0;
  virtual std::int32_t Count() const = 0;
};

class HOST_API IDDMethod : public virtual Unknown {
 public:
  virtual void SetItemRef(Ptr<IDDItemRef> ref) = 0;
  virtual Ptr<IDDItem> AsItem() = 0;
  virtual void SetLabel(const std::string& text) = 0;
  virtual std::string Label() const = 0;
  virtual void SetHelp(const std::string& text) = 0;
  virtual std::string Help() const = 0;
  // The class set exists from creation.
  virtual Ptr<IDDMethodClassSet> Class() const = 0;
  virtual Bool16 Validity() const = 0;
  virtual void SetValidity(Bool16 valid) = 0;
};

// A character buffer local of a method: the status buffer of Send, text buffers.
class HOST_API IDDByteArray : public virtual Unknown {
 public:
  virtual void SetLength(std::int32_t length) = 0;
  virtual std::int32_t Length() const = 0;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual void Element(std::int32_t index, std::uint8_t& byte) const = 0;
  virtual void SetElement(std::int32_t index, std::uint8_t byte) = 0;
};

// The platform's generic keyed list: compiler attributes, a method's locals.
class HOST_API IKeyedCollection : public virtual Unknown {
 public:
  virtual void Add(const Value& item, const std::string& key) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Value Item(std::int32_t position) const = 0;
  virtual std::string Key(std::int32_t position) const = 0;
  // The item stored under `key`; a failure when there is none.
  virtual Value ItemByKey(const std::string& key) const = 0;
};

// The HART method built-ins, as the host offers them to a running method.
class HOST_API IDDMethodRuntime : public virtual Unknown {
 public:
  virtual Bool16 Aborted() = 0;
  virtual Ptr<IDDReferenceList> AbortMethods() = 0;
  virtual void SetDeviceStatusReaction(std::uint8_t mask, std::int32_t reaction) = 0;
  virtual void SetResponseCodeReaction(std::int32_t reaction) = 0;
  virtual void SetCommStatusReaction(std::uint8_t mask, std::int32_t reaction) = 0;
  virtual void SetCommErrorReaction(std::int32_t reaction) = 0;
  virtual std::int32_t Acknowledge(const std::string& prompt, const Value& ids) = 0;
  virtual bool AddAbortMethod(const std::string& method_name) = 0;
  virtual bool AssignFloat(const std::string& variable_name, float value) = 0;
  virtual bool AssignInt(const std::string& variable_name, std::int16_t value) = 0;
  virtual void DelayFor(std::int32_t seconds, const std::string& prompt, const Value& ids) = 0;
  virtual void DisplayResponseStatus(std::int16_t command, std::int16_t response_code) = 0;
  virtual float FloatValue(const std::string& variable_name) = 0;
  virtual std::int32_t GetDevVarValue(const std::string& prompt, const Value& ids,
                                      const std::string& variable_name) = 0;
  virtual std::int32_t GetLocalVarValue(const std::string& prompt, const Value& ids, float& value) = 0;
  virtual bool IntAssign(const std::string& variable_name, std::int16_t value) = 0;
  virtual bool LongAssign(const std::string& variable_name, std::int32_t value) = 0;
  virtual std::int32_t LongValue(const std::string& variable_name) = 0;
  virtual bool RemoveAbortMethod(const std::string& method_name) = 0;
  virtual std::int32_t SaveValues() = 0;
  virtual std::int32_t SelectFromList(const std::string& prompt, const Value& ids, const std::string& options) = 0;
  virtual std::int32_t Send(std::int16_t command, Ptr<IDDByteArray>& status) = 0;
  virtual std::int32_t SendCommandTrans(std::int16_t command, std::int16_t transaction) = 0;
  virtual std::int16_t VarId(const std::string& variable_name) = 0;
  virtual std::string DictionaryText(const std::string& text) = 0;
  virtual void SetLocals(Ptr<IKeyedCollection>& locals) = 0;
};

// The runtime's second interface. A body holds it while it runs and makes no
// call on it; the runtime object must offer it.
class HOST_API IDDMethodRuntime2 : public virtual Unknown {
 public:
  virtual std::int32_t InterfaceVersion() const = 0;
};

}  // namespace host
