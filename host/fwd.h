// Forward declarations of every host interface.
#pragma once

#include "host/object.h"

namespace host {

class IDDItemRef;
class IDDItem;
class IDDReferenceList;
class IDDItemTable;
class IDDErrorLog;
class IDDHartComponentModel;
class IDDKernel;

class IDDVariable;
class IDDTypeSpec;
class IDDFlagSet;
class IDDEnumValue;
class IDDBitEnumValue;
class IDDStatusClass;
class IDDOutputClass;
class IDDOutputClassList;
class IDDIndexValueList;
class IDDValueList;

class IDDHartCommand;
class IDDTransaction;
class IDDTransactionList;
class IDDDataItem;
class IDDDataItemList;
class IDDResponseCode;
class IDDResponseCodeList;

class IDDMenu;
class IDDMenuItem;
class IDDMenuItemList;

class IDDRefreshRelation;
class IDDUnitRelation;
class IDDRelationItemList;
class IDDItemArray;
class IDDArrayElement;
class IDDArrayElementList;
class IDDItemCollection;
class IDDMember;
class IDDMemberList;

class IDDMethod;
class IDDMethodClassSet;
class IDDMethodRuntime;
class IDDMethodRuntime2;
class IDDByteArray;
class IKeyedCollection;
class IPicture;

class IDDDataModel;
class IKernelInformation;

}  // namespace host
