/*
 * Implements the host's device description data model by forwarding calls. The Init entries
 * register each kind of item with the component model, and the Compute entries fill in one item
 * chosen by name. Each Compute entry passes the caller's Obj by reference to a builder and returns
 * that same pointer, so the host gets whatever the builder left in Obj. Only the command, menu and
 * variable builders and the method executor receive Kernel and ComponentModel. Arrays,
 * collections, relations and method attributes are built from the name and Obj alone.
 */
#include "server/dd_data_model.h"

#include "items/commands/commands.h"
#include "items/menus/menus.h"
#include "items/relations/relations.h"
#include "items/variables/variables.h"
#include "methods/methods.h"

namespace server {

// A name that no item of the kind carries leaves Obj as it came: the
// builders return false without touching it, and the entry returns Obj.

Ptr<host::IDDItemArray> DDDataModel::ComputeArrayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                       const std::string& Name, Ptr<host::IDDItemArray>& Obj) {
  // The builder's own result is not used, so what the host gets back depends only on the state of
  // Obj after the call.
  items::relations::build_array(Name, Obj);
  return Obj;
}

Ptr<host::IDDHartCommand> DDDataModel::ComputeCmdAttrs(Ptr<host::IDDKernel> Kernel,
                                                       Ptr<host::IDDHartComponentModel> ComponentModel,
                                                       const std::string& Name, Ptr<host::IDDHartCommand>& Obj) {
  // Commands are among the few items whose builder also gets the kernel and the component model.
  items::commands::build(Name, Kernel, ComponentModel, Obj);
  return Obj;
}

Ptr<host::IDDItemCollection> DDDataModel::ComputeCollectionAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                                 const std::string& Name,
                                                                 Ptr<host::IDDItemCollection>& Obj) {
  items::relations::build_collection(Name, Obj);
  return Obj;
}

// The device description has no edit displays.
Ptr<host::Unknown> DDDataModel::ComputeEditDisplayAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                        const std::string&, Ptr<host::Unknown>& Obj) {
  // Nothing is built for any name, so the host's object comes back as it was passed.
  return Obj;
}

Ptr<host::IDDMenu> DDDataModel::ComputeMenuAttrs(Ptr<host::IDDKernel> Kernel,
                                                 Ptr<host::IDDHartComponentModel> ComponentModel,
                                                 const std::string& Name, Ptr<host::IDDMenu>& Obj) {
  items::menus::build(Name, Kernel, ComponentModel, Obj);
  return Obj;
}

Ptr<host::IDDMethod> DDDataModel::ComputeMethodAttrs(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                     const std::string& Name, Ptr<host::IDDMethod>& Obj) {
  // Only the attributes are built here; running the method's code goes through ExecuteMethodBody.
  methods::build(Name, Obj);
  return Obj;
}

// No method has a conditional validity: the answer is what the object holds,
// for a registered name and for any other alike.
host::Bool16 DDDataModel::ComputeMethodValidity(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                const std::string&, Ptr<host::IDDMethod>& Obj) {
  // Obj is dereferenced without a check, so the host must pass an existing method object.
  return Obj->Validity();
}

Ptr<host::IDDRefreshRelation> DDDataModel::ComputeRefreshSpecifier(Ptr<host::IDDKernel>,
                                                                   Ptr<host::IDDHartComponentModel>,
                                                                   const std::string& Name,
                                                                   Ptr<host::IDDRefreshRelation>& Obj) {
  // Refresh relations, like unit relations below, are built from the name alone.
  items::relations::build_refresh_relation(Name, Obj);
  return Obj;
}

Ptr<host::IDDUnitRelation> DDDataModel::ComputeUnitSpecifier(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                             const std::string& Name, Ptr<host::IDDUnitRelation>& Obj) {
  items::relations::build_unit_relation(Name, Obj);
  return Obj;
}

Ptr<host::IDDVariable> DDDataModel::ComputeVarAttrs(Ptr<host::IDDKernel> Kernel,
                                                    Ptr<host::IDDHartComponentModel> ComponentModel,
                                                    const std::string& Name, Ptr<host::IDDVariable>& Obj) {
  // Variables need the kernel and the component model to build their attributes.
  items::variables::build(Name, Kernel, ComponentModel, Obj);
  return Obj;
}

// There is no type-only builder: the type comes with all other attributes.
Ptr<host::IDDVariable> DDDataModel::ComputeVarType(Ptr<host::IDDKernel> Kernel,
                                                   Ptr<host::IDDHartComponentModel> ComponentModel,
                                                   const std::string& Name, Ptr<host::IDDVariable>& Obj) {
  // The by-value parameters are not used again, so they can be moved. Obj still goes on by
  // reference, so the variable builder fills the caller's object.
  return ComputeVarAttrs(std::move(Kernel), std::move(ComponentModel), Name, Obj);
}

// No variable has a conditional validity either.
host::Bool16 DDDataModel::ComputeVarValidity(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>, const std::string&,
                                             Ptr<host::IDDVariable>& Obj) {
  // As for methods, Obj must point at a variable.
  return Obj->Validity();
}

// The device description has no write-as-one relations.
Ptr<host::Unknown> DDDataModel::ComputeWriteAsOneSpecifier(Ptr<host::IDDKernel>, Ptr<host::IDDHartComponentModel>,
                                                           const std::string&, Ptr<host::Unknown>& Obj) {
  return Obj;
}

void DDDataModel::ExecuteMethodBody(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                    const std::string& Name, Ptr<host::Unknown>& Obj, host::Bool16& InAbort) {
  // InAbort goes by reference, so the method code can report an abort back to the host.
  methods::execute(Name, Kernel, ComponentModel, Obj, InAbort);
}

// The server has no compiler attributes to report.
Ptr<host::IKeyedCollection> DDDataModel::GetCompilerAttrs() { return host::create<host::IKeyedCollection>(); }

void DDDataModel::InitArrays(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList>,
                             Ptr<host::IDDReferenceList>) {
  // Both reference lists are ignored; arrays are registered on the component model alone.
  items::relations::register_arrays(ComponentModel);
}

void DDDataModel::InitCommands(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                               Ptr<host::IDDReferenceList>) {
  // This is the only Init entry that passes CommandList on.
  items::commands::register_all(ComponentModel, CommandList);
}

void DDDataModel::InitCollections(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList>,
                                  Ptr<host::IDDReferenceList>) {
  items::relations::register_collections(ComponentModel);
}

// The device description has no edit displays to register.
void DDDataModel::InitEditDisplays(Ptr<host::IDDHartComponentModel>, Ptr<host::IDDReferenceList>,
                                   Ptr<host::IDDReferenceList>) {}

void DDDataModel::InitMenus(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList>,
                            Ptr<host::IDDReferenceList>) {
  items::menus::register_all(ComponentModel);
}

void DDDataModel::InitMethods(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList>,
                              Ptr<host::IDDReferenceList>) {
  methods::register_all(ComponentModel);
}

void DDDataModel::InitRelations(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList>,
                                Ptr<host::IDDReferenceList> RelationList) {
  // This is the only Init entry that passes RelationList on.
  items::relations::register_relations(ComponentModel, RelationList);
}

void DDDataModel::InitVariables(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList>,
                                Ptr<host::IDDReferenceList>) {
  items::variables::register_all(ComponentModel);
}

}  // namespace server
