// The component model and the kernel: the live model that a host builds
// from the server's answers.
#pragma once

#include "platform/hostlib/layer_guard.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/items.h"
#include "host/server.h"
#include "platform/hostlib/items.h"

namespace platform::hostlib {

class ComponentModel final : public HostObject, public host::IDDHartComponentModel {
 public:
  using RuntimeFactory =
      std::function<host::Ptr<host::IDDMethodRuntime>(host::Ptr<host::Unknown> obj, const std::string& name)>;

  ComponentModel() : HostObject(class_of<ComponentModel>("ComponentModel")) {}

  host::Ptr<host::IDDItemTable> ItemTable() override { return note("ItemTable"), item_table; }
  host::Ptr<host::IDDErrorLog> ErrorLog() override { return note("ErrorLog"), error_log; }
  // The runtime that the host set up for running methods; a failure when the
  // host has none.
  host::Ptr<host::IDDMethodRuntime> MethodRuntime(host::Ptr<host::Unknown> obj, const std::string& name) override;

  std::shared_ptr<hostlib::ItemTable> item_table = std::make_shared<hostlib::ItemTable>();
  std::shared_ptr<hostlib::ErrorLog> error_log = std::make_shared<hostlib::ErrorLog>();
  RuntimeFactory runtime_factory;
};

// Resolves references against the item table and builds an item's attributes
// through the data model the first time something of it is asked for.
class Kernel final : public HostObject, public host::IDDKernel, public std::enable_shared_from_this<Kernel> {
 public:
  Kernel(host::Ptr<host::IDDDataModel> model, std::shared_ptr<ComponentModel> component_model)
      : HostObject(class_of<Kernel>("Kernel")),
        model_(std::move(model)),
        component_model_(std::move(component_model)) {}

  host::Ptr<host::IDDVariable> LookupVariable(host::Ptr<host::IDDItemRef> ref) override;
  host::Ptr<host::IDDItemArray> LookupArray(host::Ptr<host::IDDItemRef> ref) override;
  host::Ptr<host::IDDItemCollection> LookupCollection(host::Ptr<host::IDDItemRef> ref) override;
  host::Ptr<host::IDDMethod> LookupMethod(host::Ptr<host::IDDItemRef> ref) override;
  host::Ptr<host::IDDItem> ArrayElement(host::Ptr<host::IDDItemArray> array, const host::Value& index) override;
  host::Ptr<host::IDDItem> CollectionMember(host::Ptr<host::IDDItemCollection> collection,
                                            const host::Value& member_name) override;

  // Builds the item's attributes through the data model unless that was done
  // already; returns the item.
  host::Ptr<host::IDDItem> ensure_built(const host::Ptr<host::IDDItem>& item);
  // Builds the attributes again, whatever was built before.
  void rebuild(const host::Ptr<host::IDDItem>& item);
  // One build afresh: the item on a new object, and the variables and arrays
  // that the server looked up while building it, each once, in the order
  // first looked up (what the build follows).
  struct FreshBuild {
    host::Ptr<host::IDDItem> item;
    std::vector<std::string> looked_up;
    std::vector<std::string> arrays;
  };
  // Builds an item's attributes on a new object of its kind, as the host's
  // values make them now, through the data model; the registered item is
  // left as it is. For a name the server does not know the object stays
  // empty.
  FreshBuild build_afresh(const std::string& name, std::int32_t kind);
  // Runs a method's body through the data model (ExecuteMethodBody), with
  // this kernel; `obj` and `in_abort` are the runtime's, as the operation
  // takes them.
  void execute_method_body(const std::string& name, host::Ptr<host::Unknown>& obj, host::Bool16& in_abort);
  // The registered item of that name and kind, built; null when none.
  host::Ptr<host::IDDItem> find_built(const std::string& name, std::int32_t kind);
  host::Ptr<host::IDDItem> find_built(const Text& name, std::int32_t kind);
  host::Ptr<host::IDDItem> find_built(const char* name, std::int32_t kind) {
    return find_built(std::string(name), kind);
  }

  const std::shared_ptr<ComponentModel>& component_model() const { return component_model_; }
  const host::Ptr<host::IDDDataModel>& data_model() const { return model_; }

 private:
  host::Ptr<host::IDDItem> lookup(const host::Ptr<host::IDDItemRef>& ref, std::int32_t kind);
  void compute(ItemObject& item);

  host::Ptr<host::IDDDataModel> model_;
  std::shared_ptr<ComponentModel> component_model_;
};

// After an item is built: the entries that every model of the device holds
// alike (its enumeration, its response codes) go to the shared tables when
// the item's lists alone hold them (shared_entries.h). The kernel does this
// after each build; a host that fills items itself may do the same.
HOST_API void settle(ItemObject& item);

// A component model, its kernel and the two lists that Init operations fill:
// what a host holds for one device model.
struct Model {
  std::shared_ptr<ComponentModel> component_model;
  std::shared_ptr<Kernel> kernel;
  host::Ptr<host::IDDReferenceList> command_list;
  host::Ptr<host::IDDReferenceList> relation_list;
};

// A fresh, empty model around the data model.
HOST_API Model make_model(host::Ptr<host::IDDDataModel> data_model);
// Runs every Init operation once, in the order a host does.
HOST_API void init_all(const host::Ptr<host::IDDDataModel>& data_model, const Model& model);

}  // namespace platform::hostlib
