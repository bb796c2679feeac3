// The interfaces that the server implements for the host.
#pragma once

#include <cstdint>
#include <string>

#include "host/fwd.h"
#include "host/value.h"

namespace host {

class HOST_API IDDDataModel : public virtual Unknown {
 public:
  virtual Ptr<IDDItemArray> ComputeArrayAttrs(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                              const std::string& Name, Ptr<IDDItemArray>& Obj) = 0;
  virtual Ptr<IDDHartCommand> ComputeCmdAttrs(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                              const std::string& Name, Ptr<IDDHartCommand>& Obj) = 0;
  virtual Ptr<IDDItemCollection> ComputeCollectionAttrs(Ptr<IDDKernel> Kernel,
                                                        Ptr<IDDHartComponentModel> ComponentModel,
                                                        const std::string& Name, Ptr<IDDItemCollection>& Obj) = 0;
  virtual Ptr<Unknown> ComputeEditDisplayAttrs(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                               const std::string& Name, Ptr<Unknown>& Obj) = 0;
  virtual Ptr<IDDMenu> ComputeMenuAttrs(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                        const std::string& Name, Ptr<IDDMenu>& Obj) = 0;
  virtual Ptr<IDDMethod> ComputeMethodAttrs(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                            const std::string& Name, Ptr<IDDMethod>& Obj) = 0;
  virtual Bool16 ComputeMethodValidity(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                       const std::string& Name, Ptr<IDDMethod>& Obj) = 0;
  virtual Ptr<IDDRefreshRelation> ComputeRefreshSpecifier(Ptr<IDDKernel> Kernel,
                                                          Ptr<IDDHartComponentModel> ComponentModel,
                                                          const std::string& Name, Ptr<IDDRefreshRelation>& Obj) = 0;
  virtual Ptr<IDDUnitRelation> ComputeUnitSpecifier(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                                    const std::string& Name, Ptr<IDDUnitRelation>& Obj) = 0;
  virtual Ptr<IDDVariable> ComputeVarAttrs(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                           const std::string& Name, Ptr<IDDVariable>& Obj) = 0;
  virtual Ptr<IDDVariable> ComputeVarType(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                          const std::string& Name, Ptr<IDDVariable>& Obj) = 0;
  virtual Bool16 ComputeVarValidity(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                    const std::string& Name, Ptr<IDDVariable>& Obj) = 0;
  virtual Ptr<Unknown> ComputeWriteAsOneSpecifier(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                                  const std::string& Name, Ptr<Unknown>& Obj) = 0;
  virtual void ExecuteMethodBody(Ptr<IDDKernel> Kernel, Ptr<IDDHartComponentModel> ComponentModel,
                                 const std::string& Name, Ptr<Unknown>& Obj, Bool16& InAbort) = 0;
  virtual Ptr<IKeyedCollection> GetCompilerAttrs() = 0;
  virtual void InitArrays(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                          Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitCommands(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                            Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitCollections(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                               Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitEditDisplays(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                                Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitMenus(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                         Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitMethods(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                           Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitRelations(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                             Ptr<IDDReferenceList> RelationList) = 0;
  virtual void InitVariables(Ptr<IDDHartComponentModel> ComponentModel, Ptr<IDDReferenceList> CommandList,
                             Ptr<IDDReferenceList> RelationList) = 0;
};

class HOST_API IKernelInformation : public virtual Unknown {
 public:
  virtual std::string DeviceName() = 0;
  virtual std::string DeviceDescription() = 0;
  virtual std::string ManufacturerName() = 0;
  virtual std::string ServerName() = 0;
  virtual std::string ServerPath() = 0;
  virtual Ptr<IPicture> DeviceIcon() = 0;
  virtual Ptr<IPicture> ManufacturerIcon() = 0;
  virtual std::string GetLocalVersion() = 0;
  virtual std::string ExternalHelpFile() = 0;
  virtual std::string StdMenuEntry(std::int32_t MenuId) = 0;
  virtual std::string ExtMenuEntry(std::int32_t Index) = 0;
  virtual void GetExtMenuDescription(std::int32_t Index, std::int32_t& ApplicationID, std::string& Name,
                                     std::string& Description) = 0;
};

}  // namespace host
