// Identifiers that are not any one server's: the runtime's own interfaces,
// the standard automation library, and the host component library whose
// interfaces servers implement.
#pragma once

#include "platform/runtime/guid.h"

namespace platform::runtime {

// The runtime's interfaces (the original platform's values).
inline constexpr Guid IID_IUnknown = Guid::parse("00000000-0000-0000-C000-000000000046");
inline constexpr Guid IID_IClassFactory = Guid::parse("00000001-0000-0000-C000-000000000046");
// What the runtime asks DllGetClassObject for: the class factory as this
// runtime's C++ object (a host::Ptr). The system's own component runtime
// asks for IID_IClassFactory and gets no answer: it would take the
// host::Ptr for an interface pointer.
inline constexpr Guid IID_HostClassFactory = Guid::parse("6A1D4C0E-3B57-4E2F-9C8A-0F5B7D2E41A3");

// stdole2.tlb, the standard OLE automation type library, version 2.0.
inline constexpr Guid LIBID_stdole = Guid::parse("00020430-0000-0000-C000-000000000046");

// NDQHartComps, the host component library (type library version 0.24), and
// the two of its interfaces that a device description server implements.
// Fixed once for our host library.
inline constexpr Guid LIBID_NDQHartComps = Guid::parse("E25C21EA-5E58-40AD-912F-3D8F3020CBD6");
inline constexpr Guid IID_IKernelInformation = Guid::parse("363306A6-C48A-4B45-8FB1-797FBCB18A42");
inline constexpr Guid IID_IDDDataModel = Guid::parse("9937C20C-475B-4801-AC5B-057EC865B84A");

}  // namespace platform::runtime
