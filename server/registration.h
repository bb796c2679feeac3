// What the server registers: its type library and its two classes, with
// identifiers fixed once for this server and never to change.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/runtime/known_ids.h"
#include "platform/runtime/server_module.h"
#include "server/dd_data_model.h"
#include "server/identity.h"
#include "server/kernel_information.h"

namespace server::registration {

inline constexpr std::string_view library_name = identity::internal_name;
inline constexpr platform::runtime::Guid library_id =
    platform::runtime::Guid::parse("51777B89-9B88-4C57-A19C-A2B4B8104F90");
inline constexpr std::uint16_t library_major_version = 1;
inline constexpr std::uint16_t library_minor_version = 0;
inline constexpr std::uint32_t library_locale = 0x0409;

// Each class with its default interface, which has no members of its own.
inline constexpr platform::runtime::Guid CLSID_KernelInformation =
    platform::runtime::Guid::parse("F9E1D8F4-4516-49EC-B0B4-DB0B5E08C280");
inline constexpr platform::runtime::Guid IID__KernelInformation =
    platform::runtime::Guid::parse("E150987F-585D-4D2E-B501-1F52B954D3C6");
inline constexpr platform::runtime::Guid CLSID_DDDataModel =
    platform::runtime::Guid::parse("30E274B4-B4A1-44C9-B1DD-65E41C6FB507");
inline constexpr platform::runtime::Guid IID__DDDataModel =
    platform::runtime::Guid::parse("E7DCBE83-A6D7-4078-BF07-C7ACF70AEA44");

inline constexpr platform::runtime::Guid kernel_information_interfaces[] = {platform::runtime::IID_IKernelInformation};
inline constexpr platform::runtime::Guid dd_data_model_interfaces[] = {platform::runtime::IID_IDDDataModel};

inline constexpr platform::runtime::ClassEntry classes[] = {
    {CLSID_KernelInformation, "KernelInformation", IID__KernelInformation, kernel_information_interfaces,
     platform::runtime::ThreadingModel::apartment, &platform::runtime::make_object<KernelInformation>},
    {CLSID_DDDataModel, "DDDataModel", IID__DDDataModel, dd_data_model_interfaces,
     platform::runtime::ThreadingModel::apartment, &platform::runtime::make_object<DDDataModel>},
};

inline constexpr platform::runtime::ServerDescription description{
    library_name, library_id, library_major_version, library_minor_version, library_locale, classes};

}  // namespace server::registration
