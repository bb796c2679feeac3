// DDDataModel: the host's entry to the device description.
//
// Every operation is a thin entry that hands its arguments to one kind's
// registration or to the builder that the item's name selects. The class
// holds no data: each answer is built afresh from constants and from the
// host objects passed in.
#pragma once

#include "host/host.h"

namespace server {

using host::Ptr;

// Inheriting host::IDDDataModel virtually means that a class joining this one with other
// implementations of the same interface, also derived virtually, holds a single IDDDataModel base.
// Every member overrides the interface, and the class declares no fields.
class DDDataModel : public virtual host::IDDDataModel {
 public:
  // Obj is both input and output: the builder works on the host's object through the reference,
  // and the same pointer is returned.
  Ptr<host::IDDItemArray> ComputeArrayAttrs(Ptr<host::IDDKernel> Kernel,
                                            Ptr<host::IDDHartComponentModel> ComponentModel, const std::string& Name,
                                            Ptr<host::IDDItemArray>& Obj) override;
  // Kernel and ComponentModel reach the command builder; in the array, collection and relation
  // entries they are dropped.
  Ptr<host::IDDHartCommand> ComputeCmdAttrs(Ptr<host::IDDKernel> Kernel,
                                            Ptr<host::IDDHartComponentModel> ComponentModel, const std::string& Name,
                                            Ptr<host::IDDHartCommand>& Obj) override;
  Ptr<host::IDDItemCollection> ComputeCollectionAttrs(Ptr<host::IDDKernel> Kernel,
                                                      Ptr<host::IDDHartComponentModel> ComponentModel,
                                                      const std::string& Name,
                                                      Ptr<host::IDDItemCollection>& Obj) override;
  // Edit displays and write-as-one specifiers are typed only as host::Unknown, and both come back
  // as passed.
  Ptr<host::Unknown> ComputeEditDisplayAttrs(Ptr<host::IDDKernel> Kernel,
                                             Ptr<host::IDDHartComponentModel> ComponentModel, const std::string& Name,
                                             Ptr<host::Unknown>& Obj) override;
  Ptr<host::IDDMenu> ComputeMenuAttrs(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                      const std::string& Name, Ptr<host::IDDMenu>& Obj) override;
  Ptr<host::IDDMethod> ComputeMethodAttrs(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                          const std::string& Name, Ptr<host::IDDMethod>& Obj) override;
  // The answer is read from Obj's Validity(); Name, Kernel and ComponentModel play no part.
  host::Bool16 ComputeMethodValidity(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                     const std::string& Name, Ptr<host::IDDMethod>& Obj) override;
  Ptr<host::IDDRefreshRelation> ComputeRefreshSpecifier(Ptr<host::IDDKernel> Kernel,
                                                        Ptr<host::IDDHartComponentModel> ComponentModel,
                                                        const std::string& Name,
                                                        Ptr<host::IDDRefreshRelation>& Obj) override;
  Ptr<host::IDDUnitRelation> ComputeUnitSpecifier(Ptr<host::IDDKernel> Kernel,
                                                  Ptr<host::IDDHartComponentModel> ComponentModel,
                                                  const std::string& Name, Ptr<host::IDDUnitRelation>& Obj) override;
  Ptr<host::IDDVariable> ComputeVarAttrs(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                         const std::string& Name, Ptr<host::IDDVariable>& Obj) override;
  // Gives the same result as ComputeVarAttrs, because it calls that entry with the same arguments.
  Ptr<host::IDDVariable> ComputeVarType(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                        const std::string& Name, Ptr<host::IDDVariable>& Obj) override;
  host::Bool16 ComputeVarValidity(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                                  const std::string& Name, Ptr<host::IDDVariable>& Obj) override;
  Ptr<host::Unknown> ComputeWriteAsOneSpecifier(Ptr<host::IDDKernel> Kernel,
                                                Ptr<host::IDDHartComponentModel> ComponentModel,
                                                const std::string& Name, Ptr<host::Unknown>& Obj) override;
  // Returns nothing: the outcome lies in Obj and InAbort, both passed by reference.
  void ExecuteMethodBody(Ptr<host::IDDKernel> Kernel, Ptr<host::IDDHartComponentModel> ComponentModel,
                         const std::string& Name, Ptr<host::Unknown>& Obj, host::Bool16& InAbort) override;
  // Each call creates and returns a new, empty keyed collection.
  Ptr<host::IKeyedCollection> GetCompilerAttrs() override;
  // Neither CommandList nor RelationList is used here; they remain because the override must match
  // the interface's signature.
  void InitArrays(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                  Ptr<host::IDDReferenceList> RelationList) override;
  // Command registration receives the component model and CommandList; RelationList is unused.
  void InitCommands(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                    Ptr<host::IDDReferenceList> RelationList) override;
  void InitCollections(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                       Ptr<host::IDDReferenceList> RelationList) override;
  // Does nothing, so no edit display is ever registered.
  void InitEditDisplays(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                        Ptr<host::IDDReferenceList> RelationList) override;
  void InitMenus(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                 Ptr<host::IDDReferenceList> RelationList) override;
  void InitMethods(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                   Ptr<host::IDDReferenceList> RelationList) override;
  // Relation registration receives the component model and RelationList; CommandList is unused.
  void InitRelations(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                     Ptr<host::IDDReferenceList> RelationList) override;
  // Variables, like menus, methods and collections, register with the component model alone and
  // ignore both lists.
  void InitVariables(Ptr<host::IDDHartComponentModel> ComponentModel, Ptr<host::IDDReferenceList> CommandList,
                     Ptr<host::IDDReferenceList> RelationList) override;
};

}  // namespace server
