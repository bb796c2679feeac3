// The host library's class factory: a new, empty object of each class.
#include "host/create.h"

#include "platform/hostlib/commands.h"
#include "platform/hostlib/items.h"
#include "platform/hostlib/menus.h"
#include "platform/hostlib/methods.h"
#include "platform/hostlib/relations.h"
#include "platform/hostlib/variables.h"

namespace host {

#define HOST_CLASS(I, Class)                                                                          \
  template <>                                                                                         \
  Ptr<I> create<I>() {                                                                                \
    auto object = std::make_shared<platform::hostlib::Class>();                                       \
    if (platform::hostlib::recorder().on()) platform::hostlib::recorder().record(*object, "new", {}); \
    return object;                                                                                    \
  }

HOST_CLASS(IDDItemRef, ItemRef)
HOST_CLASS(IDDReferenceList, ReferenceList)
HOST_CLASS(IDDVariable, Variable)
HOST_CLASS(IDDTypeSpec, TypeSpec)
HOST_CLASS(IDDEnumValue, EnumValue)
HOST_CLASS(IDDBitEnumValue, BitEnumValue)
HOST_CLASS(IDDStatusClass, StatusClass)
HOST_CLASS(IDDOutputClass, OutputClass)
HOST_CLASS(IDDOutputClassList, OutputClassList)
HOST_CLASS(IDDIndexValueList, IndexValueList)
HOST_CLASS(IDDHartCommand, Command)
HOST_CLASS(IDDTransaction, Transaction)
HOST_CLASS(IDDDataItem, DataItem)
HOST_CLASS(IDDDataItemList, DataItemList)
HOST_CLASS(IDDResponseCode, ResponseCode)
HOST_CLASS(IDDResponseCodeList, ResponseCodeList)
HOST_CLASS(IDDMenu, Menu)
HOST_CLASS(IDDMenuItem, MenuItem)
HOST_CLASS(IDDMenuItemList, MenuItemList)
HOST_CLASS(IDDRefreshRelation, RefreshRelation)
HOST_CLASS(IDDUnitRelation, UnitRelation)
HOST_CLASS(IDDRelationItemList, RelationItemList)
HOST_CLASS(IDDItemArray, ItemArray)
HOST_CLASS(IDDArrayElement, ArrayElement)
HOST_CLASS(IDDArrayElementList, ArrayElementList)
HOST_CLASS(IDDItemCollection, ItemCollection)
HOST_CLASS(IDDMember, Member)
HOST_CLASS(IDDMemberList, MemberList)
HOST_CLASS(IDDMethod, Method)
HOST_CLASS(IDDByteArray, ByteArray)
HOST_CLASS(IKeyedCollection, KeyedCollection)

#undef HOST_CLASS

}  // namespace host
