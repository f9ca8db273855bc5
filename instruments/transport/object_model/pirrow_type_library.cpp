/*
 * Builds the description of the server's type library and keeps the single copy of it. Described
 * creates that copy on first use from Describe, already sorted; PirrowTypeLibrary hands it out
 * read-only, and each PirrowTypeLibraryPart lets another target add to the same object and then
 * sorts it again. No lock is taken around those additions, so parts have to be constructed while
 * no other thread reads the library.
 */
#include "instruments/transport/object_model/pirrow_type_library.h"

#include <algorithm>

#include "instruments/transport/database/db_data_base.h"
#include "instruments/transport/object_model/com_base.h"
#include "instruments/transport/object_model/com_collection_types.h"
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "outside/drummel/drummel_lib.h"
#include "outside/tavrick/instrument.h"

namespace quor::transport {
namespace {

// The instrument object: its own interfaces, the two enumerations of its
// events, and the class with the contract interfaces it implements.
void AddInstrumentTypes(quor::com::TypeLibrary& library) {
    // These two are given no GUID, unlike EObjectState in Describe.
    library.enumerations.push_back({.name = "EOperationState",
                                    .values = {{"OperationCompleted", OperationCompleted},
                                               {"OperationInProgress", OperationInProgress},
                                               {"OperationHardwareFailure", OperationHardwareFailure},
                                               {"OperationCommunicationTimeout", OperationCommunicationTimeout},
                                               {"OperationMissingFileFailure", OperationMissingFileFailure},
                                               {"OperationFileCompareFailed", OperationFileCompareFailed},
                                               {"OperationAnalyzingRequest", OperationAnalyzingRequest},
                                               {"OperationNoUpdate", OperationNoUpdate}}});
    library.enumerations.push_back({.name = "EPowerUpOperationState",
                                    .values = {{"PowerUpOperationCompleted", PowerUpOperationCompleted},
                                               {"PowerUpOperationValidation", PowerUpOperationValidation},
                                               {"PowerUpOperationInProgress", PowerUpOperationInProgress}}});
    library.interfaces.push_back(DescribeInterface<IBaseProtocolInstrument>());
    library.interfaces.push_back(DescribeInterface<IPirrow>());
    // True goes with the event interfaces, those derived from DispInterface; Describe does the
    // same for IBaseObjectEvents.
    library.interfaces.push_back(DescribeInterface<IPirrowEvents>(true));
    // A source interface is one the class calls on its clients rather than implements. The class
    // therefore has two defaults, IPirrow for incoming calls and IPirrowEvents for outgoing
    // events.
    constexpr INT source = IMPLTYPEFLAG_FSOURCE;
    library.coclasses.push_back({.clsid = CLSID_ComPirrow,
                                 .name = "ComPirrow",
                                 .interfaces = {{IPirrow::iid, IMPLTYPEFLAG_FDEFAULT},
                                                {Tavrick::IInstrument::iid, 0},
                                                {Tavrick::IInitializeInstrumentLocation::iid, 0},
                                                {Tavrick::IInitializeInstrument::iid, 0},
                                                {Tavrick::INamedInstrument::iid, 0},
                                                {Tavrick::IMonoModuleInstrument::iid, 0},
                                                {DrummelLib::IKvRemoteServer::iid, 0},
                                                {DrummelLib::IKvScpiModel::iid, 0},
                                                {IPirrowEvents::iid, IMPLTYPEFLAG_FDEFAULT | source},
                                                {Tavrick::IInstrumentEvents::iid, source}}});
}

quor::com::TypeLibrary Describe() {
    quor::com::TypeLibrary library{.libid = LIBID_PirrowLib,
                                   .major = 1,
                                   .minor = 0,
                                   .lcid = 0x409,
                                   .name = "PirrowLib"};
    // Assigning replaces the whole list, so this and the interfaces below must come before the Add
    // calls, whose entries would otherwise be lost.
    library.enumerations = {{.name = "EObjectState",
                             .guid = GUID_EObjectState,
                             .values = {{"ObjectStateUnsupported", ObjectStateUnsupported},
                                        {"ObjectStateUnapplicable", ObjectStateUnapplicable},
                                        {"ObjectStateReadOnly", ObjectStateReadOnly},
                                        {"ObjectStateEditable", ObjectStateEditable},
                                        {"ObjectStatePending", ObjectStatePending}}}};
    library.interfaces = {
        DescribeInterface<IBaseObject>(),
        DescribeInterface<IBaseConfiguration>(),
        DescribeInterface<IBaseInjection>(),
        DescribeInterface<IBaseObjectEvents>(true),
    };
    AddCollectionAndItemTypes(library);
    AddInstrumentTypes(library);
    return library;
}

// The higher targets add their parts while the process starts, in the order
// the linker laid them out, which differs between builds: each kind of entry
// is kept sorted by name so that every build's library reads the same.
template <class Entry>
void SortByName(std::vector<Entry>& entries) {
    // Stable, so entries of equal name keep the order they were added in; none is merged or
    // dropped.
    std::ranges::stable_sort(entries, {}, &Entry::name);
}

// The order is by name only: IBaseConfiguration comes ahead of its own base IBaseObject, so a
// reader cannot count on bases coming first.
void Arrange(quor::com::TypeLibrary& library) {
    SortByName(library.enumerations);
    SortByName(library.aliases);
    SortByName(library.interfaces);
    SortByName(library.coclasses);
}

// A function-local static is built by whichever caller comes first, so parts in other translation
// units can use it during static initialisation, when the order between them is not fixed.
quor::com::TypeLibrary& Described() {
    static quor::com::TypeLibrary library = [] {
        quor::com::TypeLibrary described = Describe();
        Arrange(described);
        return described;
    }();
    return library;
}

}  // namespace

// The reference is to the live object, so entries added by later parts show through one taken
// earlier.
const quor::com::TypeLibrary& PirrowTypeLibrary() { return Described(); }

PirrowTypeLibraryPart::PirrowTypeLibraryPart(void (*add)(quor::com::TypeLibrary& library)) {
    add(Described());
    // New entries may land at the end of any list, so all four are sorted again. Sorting moves
    // entries, so add must not leave pointers to them behind.
    Arrange(Described());
}

namespace {
// This may be constructed before or after the parts in other translation units; either way it is
// given the same library object.
const quor::com::TypeLibraryAnnouncement kAnnounced{PirrowTypeLibrary()};
}

}  // namespace quor::transport
