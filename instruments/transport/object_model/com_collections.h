#pragma once
// The collection classes, one per row of the collection table: each is its
// template over the row's interface, with the row's CLSID. Collections have
// no ProgID (errors name them by CLSID) and are not registered for creation.
#include "instruments/transport/object_model/com_collection.h"

namespace quor::transport {

// The inventory's lists answer their interface, IDispatch, error information
// and the connection-point container, and no class information.
template <>
inline constexpr bool collection_gives_class_info<IModuleDescriptionList> = false;
template <>
inline constexpr bool collection_gives_class_info<IHardwareOptionList> = false;
template <>
inline constexpr bool collection_gives_class_info<IDeviceList> = false;
template <>
inline constexpr bool collection_gives_class_info<ISoftwarePackageList> = false;

#define QUOR_COLLECTION_CLASS(cls, kind, itf, iid_value, clsid_value, ...) \
    inline constexpr CLSID CLSID_##cls = clsid_value;                 \
    template <>                                                       \
    struct collection_class_id<itf> {                                 \
        static constexpr CLSID value = clsid_value;                   \
    };                                                                \
    class cls final : public Com##kind##Collection<cls, itf> {};
QUOR_COLLECTIONS(QUOR_COLLECTION_CLASS)
#undef QUOR_COLLECTION_CLASS

}  // namespace quor::transport
