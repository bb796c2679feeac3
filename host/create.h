// Creating objects of the host library's classes.
//
// The server never constructs host objects itself: it asks the host library,
// which the server and every host share, for a new, empty object of a class,
// the way an automation client creates an object of another library.
#pragma once

#include "host/commands.h"
#include "host/items.h"
#include "host/menus.h"
#include "host/methods.h"
#include "host/picture.h"
#include "host/relations.h"
#include "host/variables.h"

namespace host {

// A new, empty object of the host library class that implements I.
template <class I>
Ptr<I> create();

#define HOST_CREATABLE(I) \
  template <>             \
  HOST_API Ptr<I> create<I>();

HOST_CREATABLE(IDDItemRef)
HOST_CREATABLE(IDDReferenceList)
HOST_CREATABLE(IDDVariable)
HOST_CREATABLE(IDDTypeSpec)
HOST_CREATABLE(IDDEnumValue)
HOST_CREATABLE(IDDBitEnumValue)
HOST_CREATABLE(IDDStatusClass)
HOST_CREATABLE(IDDOutputClass)
HOST_CREATABLE(IDDOutputClassList)
HOST_CREATABLE(IDDIndexValueList)
HOST_CREATABLE(IDDHartCommand)
HOST_CREATABLE(IDDTransaction)
HOST_CREATABLE(IDDDataItem)
HOST_CREATABLE(IDDDataItemList)
HOST_CREATABLE(IDDResponseCode)
HOST_CREATABLE(IDDResponseCodeList)
HOST_CREATABLE(IDDMenu)
HOST_CREATABLE(IDDMenuItem)
HOST_CREATABLE(IDDMenuItemList)
HOST_CREATABLE(IDDRefreshRelation)
HOST_CREATABLE(IDDUnitRelation)
HOST_CREATABLE(IDDRelationItemList)
HOST_CREATABLE(IDDItemArray)
HOST_CREATABLE(IDDArrayElement)
HOST_CREATABLE(IDDArrayElementList)
HOST_CREATABLE(IDDItemCollection)
HOST_CREATABLE(IDDMember)
HOST_CREATABLE(IDDMemberList)
HOST_CREATABLE(IDDMethod)
HOST_CREATABLE(IDDByteArray)
HOST_CREATABLE(IKeyedCollection)

#undef HOST_CREATABLE

}  // namespace host
