/*
 * Supplies fixed words as compile-time arrays, grouped by the code that uses them. Being inline
 * constants, they exist once in the program and are ready before any start-up code runs, so other
 * static objects can use them. The same word serves for writing and for reading, so changing one
 * also changes what is looked for, and data stored under the old word is no longer found.
 */
#pragma once
// The texts under which the server writes and reads its database objects,
// members, containers and records, and its other fixed words. Each user has
// its own group, even where texts are equal. Narrow texts are Windows-1252:
// the separators are the single bytes 0xA7 and 0xB6.
#include <array>

namespace KeyText {

namespace DbData {
// Equal words in different groups are separate arrays. Compare them by content: the address of
// this "State" differs from that of `DbObject::State`.
inline constexpr char State[] = "State";
inline constexpr char Value[] = "Value";
}  // namespace DbData

namespace ListContainer {
inline constexpr char List[] = "List";
inline constexpr char Size[] = "Size";
inline constexpr char Item[] = "Item";
inline constexpr char Index[] = "Index";
// "Value" also appears in `DbData`, `StringContainer` and `GfpOverhead`; a change here does not
// reach those groups.
inline constexpr char Value[] = "Value";
}  // namespace ListContainer

namespace AlarmContainer {
inline constexpr char Alarm[] = "Alarm";
// This word and the next two are spelled as in `ErrorContainer`, which adds "Count" and "Rate".
inline constexpr char Current[] = "Current";
inline constexpr char History[] = "History";
inline constexpr char Second[] = "Second";
}  // namespace AlarmContainer

namespace ErrorContainer {
inline constexpr char Error[] = "Error";
inline constexpr char Current[] = "Current";
inline constexpr char History[] = "History";
inline constexpr char Second[] = "Second";
inline constexpr char Count[] = "Count";
inline constexpr char Rate[] = "Rate";
}  // namespace ErrorContainer

namespace CounterContainer {
// The text is longer than the constant's name, so one cannot be derived from the other.
inline constexpr char Container[] = "CounterContainer";
inline constexpr char Counter[] = "Counter";
// One word here, where `ErrorContainer` has plain "Rate".
inline constexpr char CountRate[] = "CountRate";
}  // namespace CounterContainer

namespace StringContainer {
inline constexpr char String[] = "String";
inline constexpr char Value[] = "Value";
}  // namespace StringContainer

namespace TestStructure {
// The array has the name of its namespace: inside the group the plain name means the array, and
// users outside write `TestStructure::TestStructure`.
inline constexpr char TestStructure[] = "TestStructure";
inline constexpr char AppId[] = "AppId";
inline constexpr char ParentId[] = "ParentId";
inline constexpr char CoupleId[] = "CoupleId";
inline constexpr char NumId[] = "NumId";
inline constexpr char NextNumId[] = "NextNumId";
inline constexpr char Count[] = "Count";
}  // namespace TestStructure

namespace DbObject {
inline constexpr char State[] = "State";
inline constexpr char Event[] = "Event";
}  // namespace DbObject

// The operation code member of every database message.
inline constexpr char OperationType[] = "Operation Type";

namespace Identifier {
// The separators stand in literals of their own because a hex escape takes in every hex digit that
// follows: written in one literal with "Card", the "Ca" would join the escape. Neither byte is
// valid UTF-8 by itself, so keys must be converted as Windows-1252. Where char is signed both
// bytes are negative, so compare them as char.
inline constexpr char OwnerSeparator[] = "\xA7";  // between owner and name
inline constexpr char AttributeMark[] = "\xB6";   // before each attribute value of a key
inline constexpr char EmptyKey[] = "";
// The three selector parts go around a name and a value: Id and 7 give [@Id='7'], an XPath
// attribute test.
inline constexpr char SelectorOpen[] = "[@";
inline constexpr char SelectorEquals[] = "='";
// Closes the quote that `SelectorEquals` opens, so the two must be used together.
inline constexpr char SelectorClose[] = "']";
}  // namespace Identifier

namespace Instrument {
inline constexpr char BaseFileName[] = "";
inline constexpr char FileName[] = "Pirrow.dll";
// A complete switch, while the next text is only a prefix.
inline constexpr char DemoMode[] = "/DEMO";
// The address follows the colon directly, at index 4. sizeof gives 5, as it counts the terminating
// zero.
inline constexpr char AddressPrefix[] = "/IP:";
}  // namespace Instrument

namespace GfpOverhead {
inline constexpr char State[] = "State";
inline constexpr char Value[] = "Value";
inline constexpr char UserModified[] = "UserModified";
}  // namespace GfpOverhead

namespace ModuleDescription {
// In this group and the next three, `Record` holds the name of the group itself and the other
// constants name its members.
inline constexpr char Record[] = "ModuleDescription";
inline constexpr char Name[] = "Name";
inline constexpr char Revision[] = "Revision";
inline constexpr char SerialNumber[] = "SerialNumber";
inline constexpr char CalibrationDate[] = "CalibrationDate";
}  // namespace ModuleDescription

namespace Device {
inline constexpr char Record[] = "Device";
// `SfpDevice` repeats this word for its own records, so a rename must be made in both groups if
// they are to stay alike.
inline constexpr char HostingModuleShortName[] = "HostingModuleShortName";
inline constexpr char PartNumber[] = "PartNumber";
inline constexpr char SerialNumber[] = "SerialNumber";
inline constexpr char Revision[] = "Revision";
}  // namespace Device

namespace SoftwarePackage {
inline constexpr char Record[] = "SoftwarePackage";
inline constexpr char Name[] = "Name";
// Packages have a "Version", where the module and device groups have a "Revision".
inline constexpr char Version[] = "Version";
}  // namespace SoftwarePackage

namespace SfpDevice {
inline constexpr char Record[] = "SfpDevice";
inline constexpr char HostingModuleShortName[] = "HostingModuleShortName";
inline constexpr char PortNumber[] = "PortNumber";
inline constexpr char Vendor[] = "Vendor";
inline constexpr char PartNumber[] = "PartNumber";
inline constexpr char SerialNumber[] = "SerialNumber";
inline constexpr char Revision[] = "Revision";
inline constexpr char ConnectorType[] = "ConnectorType";
inline constexpr char Speed[] = "Speed";
inline constexpr char ReachType[] = "ReachType";
inline constexpr char Wavelength[] = "Wavelength";
inline constexpr char FiberMode[] = "FiberMode";
}  // namespace SfpDevice

namespace ModuleInventory {
// The first three list names are a `Record` text from above with "List" added, so renaming a
// record leaves its list name behind.
inline constexpr char ModuleDescriptionList[] = "ModuleDescriptionList";
inline constexpr char SfpDeviceList[] = "SfpDeviceList";
inline constexpr char SoftwarePackageList[] = "SoftwarePackageList";
inline constexpr char BoardRevisionList[] = "BoardRevisionList";
inline constexpr char DdrDeviceList[] = "DdrDeviceList";
inline constexpr char State[] = "State";
}  // namespace ModuleInventory

namespace FirmwareUpdate {
inline constexpr char AutoFirmwareUpdate[] = "AutoFirmwareUpdate";
inline constexpr char ProductFolder[] = "DirovAduZizerode";
inline constexpr char ListFile[] = "FirmwareZq9x.xml";
}  // namespace FirmwareUpdate

namespace FirmwareList {
inline constexpr char Document[] = "Document";
inline constexpr char Title[] = "Title";
inline constexpr char Version[] = "Version";
inline constexpr char FilePath[] = "FilePath";
// Each list word pairs with the word for one entry: "ModuleList" with "Module", "FileList" with
// "File" and "BoardList" with "Board".
inline constexpr char ModuleList[] = "ModuleList";
inline constexpr char Module[] = "Module";
inline constexpr char Name[] = "Name";
inline constexpr char Id[] = "Id";
inline constexpr char FileList[] = "FileList";
inline constexpr char File[] = "File";
inline constexpr char FileName[] = "FileName";
inline constexpr char BoardList[] = "BoardList";
inline constexpr char Board[] = "Board";
// Boards have their own name word, distinct from the plain "Name" above.
inline constexpr char BoardName[] = "BoardName";
inline constexpr char BoardRev[] = "BoardRev";
}  // namespace FirmwareList

namespace TestLog {
inline constexpr char MainLog[] = "MainLog";
inline constexpr char BackupLog[] = "BackupLog";
}  // namespace TestLog

namespace LogEvent {
inline constexpr char TestLogEvent[] = "TestLogEvent";
// From here to the end of the group the words are lower case. A case-sensitive match fails with
// the capitalised "Count" or "Rate" of `ErrorContainer`, so the groups cannot be exchanged. Inside
// this group the name also hides the namespace `Identifier`.
inline constexpr char Identifier[] = "identifier";
inline constexpr char Time[] = "time";
inline constexpr char Type[] = "type";
inline constexpr char Source[] = "source";
inline constexpr char Event[] = "event";
inline constexpr char State[] = "state";
inline constexpr char Count[] = "count";
inline constexpr char Rate[] = "rate";
inline constexpr char Duration[] = "duration";
}  // namespace LogEvent

namespace AlarmSummaryLayer {
inline constexpr char Layer[] = "Layer";
inline constexpr char LayerId[] = "LayerId";
inline constexpr char IsUsed[] = "IsUsed";
// Spelled as in `AlarmContainer`, but held separately.
inline constexpr char Current[] = "Current";
inline constexpr char History[] = "History";
}  // namespace AlarmSummaryLayer

// The error-performance standards; the position is the standard's bit in a
// mask of selected standards.
inline constexpr std::array<const char*, 11> ErrorPerformanceStandards{
    "G821",     "G826Ism",  "G826Oosm",  "G828Ism",  "G828Oosm",  "G829Ism",
    "G829Oosm", "M2100Ism", "M2100Oosm", "M2101Ism", "M2101Oosm",
};

}  // namespace KeyText
