/*
 * Describes each inventory record as data from which InventoryRecord builds the class. A
 * description gives the element name, the field names, how many trailing fields are numbers, and
 * an enum of field positions. The template derives its array sizes and serialisation order from
 * these, so kFields and the enum must list the same fields in the same order.
 */
#pragma once
// The four record types of the module inventory.
#include "instruments/transport/runtime/key_texts.h"
#include "instruments/transport/link/inventory/inventory_record.h"

struct ModuleDescriptionFields {
    static constexpr const char* kRecord = KeyText::ModuleDescription::Record;
    static constexpr const char* kFields[] = {KeyText::ModuleDescription::Name, KeyText::ModuleDescription::Revision,
                                              KeyText::ModuleDescription::SerialNumber,
                                              KeyText::ModuleDescription::CalibrationDate};
    // Four fields less one number leave three texts, so CalibrationDate, at index 3, is kept in
    // numbers_[0]. The least binary size is 3 + 4 = 7 bytes.
    static constexpr std::size_t kNumbers = 1;
    // Unscoped, so the names pass straight to Text() and Number() as indexes.
    enum : std::size_t { Name, Revision, SerialNumber, CalibrationDate };
};

struct DeviceFields {
    static constexpr const char* kRecord = KeyText::Device::Record;
    static constexpr const char* kFields[] = {KeyText::Device::HostingModuleShortName, KeyText::Device::PartNumber,
                                              KeyText::Device::SerialNumber, KeyText::Device::Revision};
    // No numbers: all four fields are texts, with a least binary size of 4 bytes.
    static constexpr std::size_t kNumbers = 0;
    enum : std::size_t { HostingModuleShortName, PartNumber, SerialNumber, Revision };
};

// Also the record type of the board revision list, where Name is matched against a board name.
struct SoftwarePackageFields {
    static constexpr const char* kRecord = KeyText::SoftwarePackage::Record;
    static constexpr const char* kFields[] = {KeyText::SoftwarePackage::Name, KeyText::SoftwarePackage::Version};
    static constexpr std::size_t kNumbers = 0;
    enum : std::size_t { Name, Version };
};

struct SfpDeviceFields {
    static constexpr const char* kRecord = KeyText::SfpDevice::Record;
    static constexpr const char* kFields[] = {
        KeyText::SfpDevice::HostingModuleShortName, KeyText::SfpDevice::PortNumber, KeyText::SfpDevice::Vendor,
        KeyText::SfpDevice::PartNumber,             KeyText::SfpDevice::SerialNumber, KeyText::SfpDevice::Revision,
        KeyText::SfpDevice::ConnectorType,          KeyText::SfpDevice::Speed,      KeyText::SfpDevice::ReachType,
        KeyText::SfpDevice::Wavelength,             KeyText::SfpDevice::FiberMode};
    // A numeric field would have to go at the end of kFields, since the last kNumbers entries are
    // taken as numbers.
    static constexpr std::size_t kNumbers = 0;
    enum : std::size_t {
        HostingModuleShortName, PortNumber, Vendor, PartNumber, SerialNumber, Revision, ConnectorType, Speed,
        ReachType, Wavelength, FiberMode
    };
};

using ModuleDescriptionContainer = InventoryRecord<ModuleDescriptionFields>;
using DeviceContainer = InventoryRecord<DeviceFields>;
using SoftwarePackageContainer = InventoryRecord<SoftwarePackageFields>;
using SfpDeviceContainer = InventoryRecord<SfpDeviceFields>;
