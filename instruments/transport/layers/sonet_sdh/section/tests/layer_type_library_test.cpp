// The layers' part of the server's type library, read as a browser reads
// it: through ITypeLib and ITypeInfo alone. Every layer class, its
// interface and its events interface say what they are; every member says
// what it does, except where a layer's description gives its members no
// help; every enumeration carries its GUID and help, except those described
// without them. A table per layer family holds the exact texts.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "instruments/transport/object_model/base_object_events.h"
#include "instruments/transport/object_model/com_collection_table.h"
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "platform/com/guid_text.h"
#include "platform/com/tests/type_library_reading.h"

namespace {

using ::testing::AnyOf;
using quor::com::testing::BrowsedLibrary;
using quor::com::testing::BrowsedMember;
using quor::com::testing::BrowsedType;
using quor::com::testing::BrowseTypeLibrary;

// The interfaces whose description gives their members no help.
const std::set<std::string_view> kMembersWithoutHelp = {
    "IMultiplexSectionOhInjection", "IMultiplexSectionOhInjectionRx", "IMultiplexSectionOhStatisticRx",
    "IMultiplexSectionStatisticRx", "IMultiplexSectionInjection", "IRegeneratorSectionInjection", "ILopInjection",
    "IRegeneratorSectionInjectionRx", "IRegeneratorSectionOhInjection",
    "IRegeneratorSectionOhStatisticRx", "IRegeneratorSectionStatisticRx", "ILowOrderOhInjection",
    "ILopInjectionRx", "ILopStatisticRx", "ILowOrderOhStatisticRx", "IExternalEthernetConfigurationRx",
    "IExternalEthernetConfigurationTx", "IExternalEthernetStatisticRx", "IExternalEthernetStatisticTx",
    "IElectricalConnectorConfigurationRx", "IElectricalConnectorConfigurationTx", "IElectricalConnectorStatisticRx",
    "IElectricalConnectorStatisticTx", "IGfpChannelConfigurationRx", "IGfpChannelConfigurationTx",
    "IGfpChannelInjection", "IGfpChannelOhInjection", "IGfpFAdapterConfigurationTx", "IGfpFAdapterStatisticRx",
    "IGfpFAdapterStatisticTx", "IVcgMemberInjection", "IVcgMemberInjectionRx",
    "IVcgMemberStatisticRx", "IOpticalConnectorConfigurationTx", "IOpticalConnectorInjection",
    "IOpticalConnectorStatisticTx", "IOpticalConnectorStatisticRx", "IPatternStatisticRx", "IVcgConfigurationRx",
    "IVcgConfigurationTx", "IE1Injection", "IE3ConfigurationTx", "IE3ConfigurationRx", "IE3Injection",
    "IE3StatisticRx", "IE4ConfigurationRx", "IPatternInjection", "IElectricalConnectorInjection",
    // Derived from a base interface, with no member of their own.
    "ITu3InjectionRx", "ITu3StatisticRx", "ITu3OhStatisticRx", "ITu3Injection", "ITu3OhInjection",
    "IHopInjectionRx", "IHopStatisticRx", "IHighOrderOhStatisticRx", "IHopInjection", "IHighOrderOhInjection"};
// The classes whose description gives neither them nor their events
// interface help, and those that give the class alone its help.
const std::set<std::string_view> kClassesWithoutHelp = {
    "ComMultiplexSectionInjection", "ComMultiplexSectionOhInjection", "ComMultiplexSectionOhInjectionRx",
    "ComMultiplexSectionOhStatisticRx", "ComMultiplexSectionStatisticRx", "ComRegeneratorSectionInjectionRx",
    "ComRegeneratorSectionOhStatisticRx", "ComRegeneratorSectionStatisticRx", "ComLopInjection",
    "ComLowOrderOhInjection", "ComLopInjectionRx", "ComLopStatisticRx", "ComLowOrderOhStatisticRx",
    "ComHopInjectionRx", "ComHopStatisticRx", "ComHighOrderOhStatisticRx", "ComPointerAdjustmentStatisticRx"};
// Classes named here keep their own help text; it is their events interface that has none. The
// entries are class names, and the events name is formed from them: "ComHopInjection" stands for
// the empty help of "IHopInjectionEvents".
const std::set<std::string_view> kClassesWithoutEventsHelp = {
    "ComRegeneratorSectionInjection", "ComRegeneratorSectionOhInjection", "ComHopInjection",
    "ComHighOrderOhInjection", "ComPointerAdjustmentInjection", "ComPointerAdjustmentStatisticTx",
    "ComEpmsStatisticRx"};
// Members left without help in interfaces whose other members have it.
const std::set<std::string_view> kMemberExemptions = {
    "IE1ConfigurationTx.Framing", "IE1ConfigurationRx.Framing", "IE4StatisticRx.GetAlarm", "IE4StatisticRx.GetError",
    "IPatternConfigurationTx.GetAvailablePatterns", "IPatternConfigurationTx.Pattern",
    "IPatternConfigurationTx.InvertedPatternStatus", "IPatternConfigurationRx.GetAvailablePatterns",
    "IPatternConfigurationRx.Pattern", "IPatternConfigurationRx.InvertedPatternStatus"};
// The enumerations described without a GUID, and those without help.
const std::set<std::string_view> kEnumerationsWithoutGuid = {
    "ESynchStatusMessage", "EApsLinearRequest", "EApsRingRequest", "EApsLinearChannelId", "EApsRingNodeId",
    "EApsLinearArchitecture", "EApsRingBridgeRequest", "EApsLinearOperationMode", "EApsRingOperationMode", "ERegeneratorSectionErrorType", "ERegeneratorSectionAlarmType", "ERegeneratorSectionOhByte", "ETraceFormat",
    "EMultiplexSectionErrorType", "EMultiplexSectionAlarmType", "EMultiplexSectionOhByte", "ESsBits",
    "EApsSwitchingMode", "EPathSignalLabelSdh", "ELopErrorType", "ELopAlarmType", "ELowOrderOhByte",
    "EVtSignalLabelSdh", "EE3Framing", "EE3AlarmType", "EE3ErrorType", "EE1Framing", "EE1AlarmType", "EE1ErrorType",
    "EDs1AlarmType", "EDs1ErrorType", "EExternalEthernetSignalInterface", "EExternalEthernetSignalRate",
    "EExternalEthernetAlarmTypeRx", "EExternalEthernetAlarmTypeTx", "ELineCoding", "ETerminationMode",
    "EElectricalConnErrorType", "EElectricalConnAlarmTypeRx", "EElectricalConnAlarmTypeTx", "ELbo",
    "EExternalTimingInterfaceType", "EExternalTimingFraming", "EExternalTimingClockMode",
    "EExternalTimingAlarmTypeRx", "EExternalTimingAlarmTypeTx", "EGfpFAdapterCounterTypeRx",
    "EGfpFAdapterCounterTypeTx", "ELaserWavelength", "EOpticalConnAlarmTypeRx", "EPattern", "EPatternErrorType",
    "EPatternAlarmType"};
// Kept apart from the GUID list because the two overlap without matching. EE1Framing lacks a GUID
// but must have help, while EVcgMemberType lacks help but must have a GUID. An enumeration without
// either has to appear in both lists.
const std::set<std::string_view> kEnumerationsWithoutHelp = {
    "ESynchStatusMessage", "EApsLinearRequest", "EApsRingRequest", "EApsLinearChannelId", "EApsRingNodeId",
    "EApsLinearArchitecture", "EApsRingBridgeRequest", "EApsLinearOperationMode", "EApsRingOperationMode", "ERegeneratorSectionErrorType", "ERegeneratorSectionAlarmType", "ERegeneratorSectionOhByte", "ETraceFormat",
    "EMultiplexSectionErrorType", "EMultiplexSectionAlarmType", "EMultiplexSectionOhByte", "ESsBits",
    "EApsSwitchingMode", "EPathSignalLabelSdh", "ELopErrorType", "ELopAlarmType", "ELowOrderOhByte",
    "EVtSignalLabelSdh", "EE3Framing", "EE3AlarmType", "EE3ErrorType", "EExternalEthernetSignalInterface",
    "EExternalEthernetSignalRate", "EExternalEthernetAlarmTypeRx", "EExternalEthernetAlarmTypeTx", "ELineCoding",
    "ETerminationMode", "EElectricalConnErrorType", "EElectricalConnAlarmTypeRx", "EElectricalConnAlarmTypeTx",
    "ELbo", "EExternalTimingInterfaceType", "EExternalTimingFraming", "EExternalTimingClockMode",
    "EExternalTimingAlarmTypeRx", "EExternalTimingAlarmTypeTx", "EGfpChannelErrorTypeTx", "EGfpChannelCmfUpi",
    "EGfpFAdapterCounterTypeRx", "EGfpFAdapterCounterTypeTx", "EVcgMemberAlarmType", "ELaserWavelength",
    "EOpticalConnAlarmTypeRx", "EVcgMemberType"};
// The framework's own enumerations, beside the layers'.
const std::set<std::string_view> kFrameworkEnumerations = {"EObjectState", "EAlarmState", "EOperationState",
                                                           "EPowerUpOperationState", "EDeviceType"};

// The layer classes: their default source is the base object's events, as
// it is for the module inventory's class, which is the framework's.
std::vector<const quor::com::CoclassDescription*> LayerClasses(const quor::com::TypeLibrary& library) {
    // The result points into `library.coclasses`, so the pointers hold only while the library
    // lives and that container is not changed.
    std::vector<const quor::com::CoclassDescription*> classes;
    for (const auto& coclass : library.coclasses) {
        // Passing true asks for the default among the source interfaces. A class that fires no
        // events gives null here and is left out, which is how plain lists and items stay out of
        // the layer check.
        const quor::com::CoclassInterface* source = coclass.default_interface(true);
        // The inventory class has the same default source as the layers, so the filter on the IID
        // cannot tell it apart and it is excluded by name.
        if (source && source->iid == IBaseObjectEvents::iid && coclass.name != "ComModuleInventory")
            classes.push_back(&coclass);
    }
    return classes;
}

// Finds the events interface that belongs to the class itself, as opposed to the base object's
// events that the layer classes share. The answer is the first source interface with another IID,
// looked up in the library's own descriptions.
const quor::com::InterfaceDescription* SourceOwnEvents(const quor::com::TypeLibrary& library,
                                                       const quor::com::CoclassDescription& coclass) {
    // The flag test passes over the incoming interfaces, so the class's main interface can never
    // be taken for its events.
    for (const auto& implemented : coclass.interfaces)
        if ((implemented.flags & IMPLTYPEFLAG_FSOURCE) && implemented.iid != IBaseObjectEvents::iid)
            return library.find_interface(implemented.iid);
    // Null means the class names no source beyond the base events. CheckLayerTypes treats that as
    // a fatal failure for a layer class.
    return nullptr;
}

// The check of every layer class, its interfaces and the layers'
// enumerations over `library`, read back through ITypeLib.
void CheckLayerTypes(const quor::com::TypeLibrary& library) {
    // Two views of one library are used side by side: the description says which classes and
    // interfaces belong together, and the browsed copy supplies the texts and GUIDs being judged.
    // A text lost on the way through ITypeLib therefore shows up as well as one missing from the
    // description.
    const BrowsedLibrary browsed = BrowseTypeLibrary(library);
    const auto classes = LayerClasses(library);
    // Guards against an empty pass: if the filter in LayerClasses stopped matching, the loop below
    // would run over nothing and report success.
    ASSERT_GT(classes.size(), 100u);
    for (const quor::com::CoclassDescription* coclass : classes) {
        const quor::com::InterfaceDescription* interface =
            library.find_interface(coclass->default_interface()->iid);
        const quor::com::InterfaceDescription* events = SourceOwnEvents(library, *coclass);
        // Fatal because both pointers are dereferenced below. It returns from the whole check, so
        // later classes and the enumerations are not looked at after this failure.
        ASSERT_TRUE(interface && events) << coclass->name;
        // A class and its events carry the one text of their kind, or none
        // where their description gives none (the transcriptions say which).
        EXPECT_THAT(browsed.help_of(coclass->name),
                    AnyOf("", "Implements the functionality of the " + interface->name + " interface."));
        const BrowsedType* own = browsed.type(interface->name);
        ASSERT_NE(own, nullptr) << interface->name;
        // Rules out the generic text made of the name plus a word, such as "IDs1Injection
        // Interface", which tells a reader nothing new.
        EXPECT_NE(own->help, interface->name + " Interface");
        // The expected text is built from the class's main interface, not from the events
        // interface's own name. That matters where the two are spelled differently:
        // "ISdtinjectionRxEvents" has a small i, yet its text speaks of ISdtInjectionRx.
        EXPECT_THAT(browsed.help_of(events->name),
                    AnyOf("", "Defines events that could be thrown by the " + interface->name + " interface."));
        // The exemption starts here, after the class, interface and events texts have been
        // checked, so a listed interface is excused for its members alone. It also comes before
        // the test for an empty member list, which the derived interfaces without members of their
        // own would fail.
        if (kMembersWithoutHelp.contains(interface->name)) continue;
        EXPECT_FALSE(own->members.empty()) << interface->name;
        for (const BrowsedMember& member : own->members) {
            // The same "Interface.Member" form as the entries of kMemberExemptions, for example
            // "IE1ConfigurationTx.Framing"; a different separator would make the exemptions stop
            // matching.
            const std::string where = interface->name + "." + member.name;
            if (!kMemberExemptions.contains(where)) {
                EXPECT_FALSE(member.help.empty()) << where;
            }
        }
    }
    for (const auto& enumeration : library.enumerations) {
        // The framework's enumerations are excused from both the GUID and the help check. A new
        // enumeration is held to both until it is named in one of the lists.
        if (kFrameworkEnumerations.contains(enumeration.name)) continue;
        const BrowsedType* type = browsed.type(enumeration.name);
        ASSERT_NE(type, nullptr) << enumeration.name;
        if (!kEnumerationsWithoutGuid.contains(enumeration.name)) {
            // An all-zero GUID is what an enumeration described without one reads back as, so it
            // serves as the mark for "none given".
            EXPECT_NE(type->guid, GUID{}) << enumeration.name;
        }
        if (!kEnumerationsWithoutHelp.contains(enumeration.name)) {
            EXPECT_FALSE(type->help.empty()) << enumeration.name;
        }
    }
}

// Runs the check on the real library with failures reported as usual. The same function is run on
// altered copies further down, which shows that it can fail.
TEST(LayerTypeLibrary, EveryLayerClassInterfaceMemberAndEnumerationSaysWhatItIs) {
    CheckLayerTypes(quor::transport::PirrowTypeLibrary());
}

// The lists of what goes without help hold nothing that has it, so that
// none hides a text taken out.
TEST(LayerTypeLibrary, WhatGoesWithoutHelpHasNone) {
    // The opposite direction to CheckLayerTypes: there a listed name is skipped, here it must
    // really lack the text. Giving help to a listed entry therefore fails this test until the
    // entry is removed from its list.
    const BrowsedLibrary browsed = BrowseTypeLibrary(quor::transport::PirrowTypeLibrary());
    for (std::string_view name : kMembersWithoutHelp) {
        const BrowsedType* type = browsed.type(name);
        // A listed name must still exist in the library, so an entry left behind after an
        // interface is renamed or removed fails here.
        ASSERT_NE(type, nullptr) << name;
        // Looks at the interface's own members. For those that only derive from a base interface
        // the list is empty and nothing is compared.
        for (const BrowsedMember& member : type->members) EXPECT_EQ(member.help, "") << name << "." << member.name;
    }
    // These entries carry a dot, and help_of takes the same "Interface.Member" form for a member
    // as it takes a bare name for a type.
    for (std::string_view where : kMemberExemptions) EXPECT_EQ(browsed.help_of(where), "") << where;
    // Both class lists promise an events interface without help, so they share this loop; the
    // class's own help is tested separately for the first list.
    for (const auto* classes : {&kClassesWithoutHelp, &kClassesWithoutEventsHelp})
        for (std::string_view name : *classes) {
            ASSERT_NE(browsed.type(name), nullptr) << name;
            // Dropping the three letters "Com" and adding "I" and "Events" gives the interface
            // name: "ComLopInjection" becomes "ILopInjectionEvents". Every class entered in these
            // lists must follow that naming.
            EXPECT_EQ(browsed.help_of(std::string("I") + std::string(name.substr(3)) + "Events"), "") << name;
        }
    // kClassesWithoutEventsHelp is not included, since its classes do have help of their own;
    // "ComRegeneratorSectionInjection", for one, has its exact text tested below.
    for (std::string_view name : kClassesWithoutHelp) EXPECT_EQ(browsed.help_of(name), "") << name;
    for (std::string_view name : kEnumerationsWithoutGuid) {
        ASSERT_NE(browsed.type(name), nullptr) << name;
        EXPECT_EQ(browsed.type(name)->guid, GUID{}) << name;
    }
    for (std::string_view name : kEnumerationsWithoutHelp) EXPECT_EQ(browsed.help_of(name), "") << name;
}

// The first failure the check reports over `library`.
std::string FirstFailure(const quor::com::TypeLibrary& library) {
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // Failures raised in here go into `failures` instead of failing the running test. Only
        // this thread is intercepted, so the check has to do its assertions on the calling thread.
        // A fatal assertion leaves CheckLayerTypes but not this function.
        CheckLayerTypes(library);
    }
    // Read after the inner scope has closed and normal reporting is back. An empty string means
    // the check passed; the size is tested first because asking for result 0 of an empty array
    // aborts the program.
    return failures.size() > 0 ? failures.GetTestPartResult(0).message() : "";
}

// A text taken out of the library, or made generic, fails the check and
// names what lost it.
TEST(LayerTypeLibrary, TheCheckFailsWhenATextIsTakenOut) {
    const quor::com::TypeLibrary& library = quor::transport::PirrowTypeLibrary();
    // Each case pairs one damage with the name that the first failure must mention. The damages
    // cover the kinds of text the check compares: interface help, events help, enumeration GUID
    // and enumeration help.
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they work
        // entirely on the library passed to them.
        void (*damage)(quor::com::TypeLibrary&);
        // Searched for as a part of the failure message, so it may be shorter than the damaged
        // entry's name: the events case looks for "IE2Injection", the interface whose name the
        // expected text contains.
        const char* named;
    } cases[] = {
        {"a generic interface help",
         [](quor::com::TypeLibrary& l) {
             // The lookup gives a pointer to const, hence the cast. Writing through it is allowed
             // because the library passed in is the test's own non-const copy, never the shared
             // one.
             const_cast<quor::com::InterfaceDescription*>(l.find_interface("IDs1Injection"))->help_string =
                 "IDs1Injection Interface";
         },
         "IDs1Injection"},
        {"a generic events help",
         [](quor::com::TypeLibrary& l) {
             // Fails the events comparison, which accepts either no text or the one standard
             // sentence. Clearing the string instead would not be noticed there, so the damage has
             // to be a wrong text.
             const_cast<quor::com::InterfaceDescription*>(l.find_interface("IE2InjectionEvents"))->help_string =
                 "IE2InjectionEvents Interface";
         },
         "IE2Injection"},
        {"an enumeration's GUID",
         [](quor::com::TypeLibrary& l) {
             // The enumeration chosen must not be in kEnumerationsWithoutGuid, or the check would
             // skip it and the damage would pass unseen.
             const_cast<quor::com::EnumDescription*>(l.find_enumeration("EDs1Framing"))->guid = GUID{};
         },
         "EDs1Framing"},
        {"an enumeration's help",
         [](quor::com::TypeLibrary& l) {
             // For the same reason this one must stay out of kEnumerationsWithoutHelp.
             const_cast<quor::com::EnumDescription*>(l.find_enumeration("EPathOhByte"))->help_string.clear();
         },
         "EPathOhByte"},
    };
    // Establishes that the untouched library gives no failure, so whatever the loop finds comes
    // from the damage done there.
    EXPECT_EQ(FirstFailure(library), "");
    for (const auto& c : cases) {
        // Google Test adds this trace to the messages of failures raised inside the check as well.
        // A case's title must therefore not contain the name it searches for, or the search would
        // succeed whatever the failure was about.
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the damages from adding up and leaves the shared
        // library as it was for the other tests.
        quor::com::TypeLibrary damaged = library;
        damaged.libid = "{4A3B2C1D-0000-4000-8000-00000000C0DE}"_guid;  // not the announced one
        c.damage(damaged);
        // This also fails when the check finds nothing wrong, because an empty message cannot
        // contain the name.
        EXPECT_NE(FirstFailure(damaged).find(c.named), std::string::npos);
    }
}

// What a browser finds is what the description holds: every interface,
// class and enumeration, with its kind, GUID and help.
TEST(LayerTypeLibrary, ABrowserFindsEveryEntryOfTheDescription) {
    const quor::com::TypeLibrary& library = quor::transport::PirrowTypeLibrary();
    const BrowsedLibrary browsed = BrowseTypeLibrary(library);
    EXPECT_EQ(browsed.name, "PirrowLib");
    EXPECT_EQ(browsed.help, "");
    // The lookups below would find missing entries but not surplus ones; the total catches those.
    // Aliases take part in this sum alone and are not compared one by one.
    EXPECT_EQ(browsed.types.size(), library.enumerations.size() + library.aliases.size() + library.interfaces.size() +
                                        library.coclasses.size());
    // The fatal assertion inside returns from the lambda only, so the loops that call it go on to
    // the next entry. Help is compared exactly here, which makes an empty description text require
    // an empty browsed one.
    const auto expect_entry = [&](const std::string& name, TYPEKIND kind, const GUID& guid, const std::string& help) {
        const BrowsedType* type = browsed.type(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->kind, kind) << name;
        EXPECT_EQ(type->guid, guid) << name;
        EXPECT_EQ(type->help, help) << name;
    };
    for (const auto& e : library.enumerations) {
        expect_entry(e.name, TKIND_ENUM, e.guid, e.help_string);
        // Value names are gathered into two vectors so that one comparison covers missing, extra
        // and reordered values. The numbers behind the names are not compared.
        std::vector<std::string> values;
        for (const BrowsedMember& member : browsed.type(e.name)->members) values.push_back(member.name);
        std::vector<std::string> described;
        for (const auto& value : e.values) described.push_back(value.name);
        EXPECT_EQ(values, described) << e.name;
    }
    // The kind comes from the description, since interfaces may be of more than one kind, whereas
    // enumerations and classes have a fixed one.
    for (const auto& i : library.interfaces) expect_entry(i.name, i.kind, i.iid, i.help_string);
    for (const auto& c : library.coclasses) expect_entry(c.name, TKIND_COCLASS, c.clsid, c.help_string);
}

// A class as a browser reads it: its name, help and each interface it
// names, with the interface's name and flags.
struct BrowsedClass {
    std::string name, help;
    // Kept in the order the type information lists them, with the raw IMPLTYPEFLAG bits, so a test
    // can compare the whole list at once.
    std::vector<std::pair<std::string, INT>> interfaces;
};

// MEMBERID_NIL asks for the documentation of the type itself instead of one of its members. The
// returned string belongs to the caller, so it is copied to UTF-8 before being freed.
std::string NameOf(ITypeInfo* info) {
    BSTR name = nullptr;
    EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
    std::string text = quor::com::to_utf8(quor::com::bstr_view(name));
    SysFreeString(name);
    return text;
}

// Every class of `library` under its CLSID; a CLSID given twice keeps both.
std::multimap<std::string, BrowsedClass> BrowseClasses(const quor::com::TypeLibrary& library) {
    // Goes through the COM interfaces directly, because the tests need the flags and the order of
    // the interfaces a class names.
    CComPtr<ITypeLib> opened;
    EXPECT_EQ(quor::com::OpenTypeLibrary(library, &opened), S_OK);
    std::multimap<std::string, BrowsedClass> classes;
    // If opening failed, the pointer is null and the loop does not run; the caller then gets an
    // empty map in addition to the failure already recorded.
    for (UINT i = 0; opened && i < opened->GetTypeInfoCount(); ++i) {
        CComPtr<ITypeInfo> info;
        TYPEATTR* attr = nullptr;
        if (FAILED(opened->GetTypeInfo(i, &info)) || FAILED(info->GetTypeAttr(&attr))) continue;
        // The needed fields are copied out first, since `attr` must not be read once
        // ReleaseTypeAttr has given it back. Releasing before the kind test keeps the early
        // `continue` from leaking it.
        const bool coclass = attr->typekind == TKIND_COCLASS;
        const GUID clsid = attr->guid;
        const WORD implemented = attr->cImplTypes;
        info->ReleaseTypeAttr(attr);
        if (!coclass) continue;
        BrowsedClass browsed;
        browsed.name = NameOf(info);
        BSTR help = nullptr;
        EXPECT_EQ(info->GetDocumentation(MEMBERID_NIL, nullptr, &help, nullptr, nullptr), S_OK);
        browsed.help = quor::com::to_utf8(quor::com::bstr_view(help));
        SysFreeString(help);
        for (UINT n = 0; n < implemented; ++n) {
            HREFTYPE ref = 0;
            INT flags = 0;
            CComPtr<ITypeInfo> target;
            // The index yields a reference handle, which GetRefTypeInfo then turns into the
            // interface's type information; the flags are asked for by the same index, so name and
            // flags belong together.
            EXPECT_EQ(info->GetRefTypeOfImplType(n, &ref), S_OK);
            EXPECT_EQ(info->GetImplTypeFlags(n, &flags), S_OK);
            // The instrument's contract interfaces are described outside this library.
            const bool described = SUCCEEDED(info->GetRefTypeInfo(ref, &target));
            // An interface that cannot be resolved keeps its place under "?" with its flags.
            // Dropping it would let a class with an additional, foreign interface pass as one that
            // names a single interface.
            browsed.interfaces.emplace_back(described ? NameOf(target) : "?", flags);
        }
        classes.emplace(quor::com::to_string(clsid), std::move(browsed));
    }
    return classes;
}

// Each list and item a client is handed is one class of the library, named
// for its interface and naming that interface alone, as its default; the
// inventory's device list alone is none. The layers that describe their own
// lists keep the class help their descriptions give.
TEST(LayerTypeLibrary, EveryListAndItemIsOneClassOfItsInterface) {
    struct Handed {
        std::string name, interface;
        GUID clsid;
    };
    // The three items are written out by hand; the lists come from the collection table below, so
    // a new list is covered as soon as it has a row there.
    std::vector<Handed> handed = {{"ComAlarm", "IAlarm", "{8AF1B217-0799-4B98-A094-3BF11572BBA5}"_guid},
                                  {"ComError", "IError", "{C925ACE9-77D0-444C-85FC-E6C01C8B7511}"_guid},
                                  {"ComCounter", "ICounter", "{B4590278-D5FB-450C-BE70-C3719249CB53}"_guid}};
// Turns a table row into one push_back: the class and interface names become strings and the CLSID
// is taken as it is. The kind, the IID and any further columns are ignored.
#define QUOR_HANDED(cls, kind, itf, iid_value, clsid_value, ...) handed.push_back({#cls, #itf, clsid_value});
    QUOR_COLLECTIONS(QUOR_HANDED)
#undef QUOR_HANDED
    ASSERT_EQ(handed.size(), 47u);
    // These classes must carry the standard sentence; the other lists and items must have no class
    // help at all. Both directions are enforced by the last expectation of the loop.
    const std::set<std::string_view> kWithHelp = {"ComExternalTimingClockModeList",
                                                  "ComExternalTimingInterfaceTypeList", "ComSdtLayerList",
                                                  "ComSdtTriggerList"};
    const auto classes = BrowseClasses(quor::transport::PirrowTypeLibrary());
    for (const Handed& h : handed) {
        SCOPED_TRACE(h.name);
        // Searching by CLSID and not by name tells three situations apart: an empty range is a
        // missing class, one entry is right, and two mean the CLSID was given twice.
        const auto [first, last] = classes.equal_range(quor::com::to_string(h.clsid));
        if (h.name == "ComDeviceList") {
            EXPECT_EQ(first, last);
            // Absence by CLSID alone would miss a class entered under another identifier, so the
            // name is searched for too.
            EXPECT_TRUE(std::ranges::none_of(classes, [&](const auto& c) { return c.second.name == h.name; }));
            continue;
        }
        EXPECT_EQ(std::distance(first, last), 1);
        // With no match `first` may be the end of the map and must not be dereferenced, so the
        // loop moves on after the failure is recorded.
        if (std::distance(first, last) != 1) continue;
        EXPECT_EQ(first->second.name, h.name);
        // The comparison takes in the flags as well as the number of interfaces: a second
        // interface, a source interface or any flag besides the default one fails it. Such a class
        // fires no events, so CheckLayerTypes does not visit it.
        const std::vector<std::pair<std::string, INT>> only_default = {{h.interface, IMPLTYPEFLAG_FDEFAULT}};
        EXPECT_EQ(first->second.interfaces, only_default);
        EXPECT_EQ(first->second.help,
                  kWithHelp.contains(h.name) ? "Implements the functionality of the " + h.interface + " interface."
                                             : "");
    }
}

// ---- the exact texts, a few per layer family ----

struct ExactGuid {
    // Names an enumeration whose GUID is pinned to a literal. The general check asks merely that
    // the GUID is not zero, so a wrong but nonzero value would be caught here.
    const char* enumeration;
    GUID guid;
};

// The literals passed in are independent of the description, unlike the comparison in
// ABrowserFindsEveryEntryOfTheDescription, where a text changed in the description changes on both
// sides. GUIDs and parameter names may be left out.
void ExpectTexts(std::initializer_list<quor::com::testing::ExpectedHelp> help,
                 std::initializer_list<ExactGuid> guids = {},
                 std::initializer_list<quor::com::testing::ExpectedNames> names = {}) {
    const BrowsedLibrary browsed = BrowseTypeLibrary(quor::transport::PirrowTypeLibrary());
    quor::com::testing::ExpectHelpStrings(browsed, help);
    for (const ExactGuid& g : guids) {
        const BrowsedType* type = browsed.type(g.enumeration);
        // A missing enumeration ends the helper at once, so the remaining GUIDs and the parameter
        // names are not compared in that run.
        ASSERT_NE(type, nullptr) << g.enumeration;
        EXPECT_EQ(type->guid, g.guid) << g.enumeration;
    }
    // Each expected list starts with the member's own name, followed by its parameters in order,
    // which is the order ITypeInfo::GetNames gives: "SetTrace", "TraceFormat", "strTrace".
    quor::com::testing::ExpectParameterNames(browsed, names);
}

// Parameter names are tested even for interfaces whose members have no help, such as
// ILopInjection. The trace argument is spelled "strExpectedTrace" in one interface and "strTrace"
// in another, and both spellings are held as they stand.
TEST(LayerTypeLibraryTexts, SonetSdh) {
    ExpectTexts(
        {{"IBasePathInjection", "Manages the common injection functionalities of a Path Layer."},
         {"IBasePathInjection.SetTrace", "Sets the trace message."},
         {"IBasePathInjection.TraceStatus", "The trace status (true: trace is enabled, false: trace is disabled)."},
         {"IBasePathOhInjection.RestoreDefaultOhBytes", "Restores the OH bytes to defaults."},
         {"IPointerAdjustmentStatisticRx.PointerWithNormalNDFCount", "The normal new data flag count."},
         {"ITu3InjectionRxEvents", "Defines events that could be thrown by the ITu3InjectionRx interface."},
         {"ComTu3InjectionRx", "Implements the functionality of the ITu3InjectionRx interface."},
         {"ComRegeneratorSectionInjection",
          "Implements the functionality of the IRegeneratorSectionInjection interface."},
         {"ComPointerAdjustmentStatisticTx",
          "Implements the functionality of the IPointerAdjustmentStatisticTx interface."},
         {"EPathOhByte", "Base Path Overhead Bytes."},
         {"IPathSignalLabelList", "A collection of currently available path signal labels. This collection uses a "
                                  "1-based index."}},
        {{"EPathOhByte", "{E23611E0-0EDC-4E21-A14E-D624088038E1}"_guid},
         {"EPathErrorType", "{812A1324-18EC-4577-8FC9-315723D8B591}"_guid}},
        {{"IBasePathOhInjection", "SetOhByte", {"SetOhByte", "ohByte", "ohByteValue"}},
         {"IBasePathInjection", "SetTrace", {"SetTrace", "TraceFormat", "strExpectedTrace"}},
         {"ILopInjection", "SetTrace", {"SetTrace", "TraceFormat", "strTrace"}},
         {"ILowOrderOhInjection", "GetOhByte", {"GetOhByte", "ohByte"}}});
}

// Mixes texts of types and of members; a key with a dot, such as "IDs3StatisticRx.GetError", means
// a member. IE3StatisticRx appears among the parameter names only, since its members are listed as
// having no help.
TEST(LayerTypeLibraryTexts, Pdh) {
    ExpectTexts({{"EDs1Framing", "DS1 framing."},
                 {"IDs1ConfigurationTx.Framing", "The framing of the signal."},
                 {"IDs1Injection.GetAvailableErrorTypes",
                  "Retrieves list of available injection error types for an injection mode. The returned error types "
                  "are of type EDs1ErrorType."},
                 {"IE2StatisticRx.SpareBitG742Mask", "The G.742 spare bit, located in bit 12."},
                 {"IE1StatisticRx.SpareBitTs16", "The spare bit, located in bit 5, 7 and 8 of timeslot 16 in frame 0."},
                 {"IE4Injection", "Manages the injection functionalities of the E4."},
                 {"IDs3StatisticRx.GetError", "Retrieves an interface containing the properties of an error (current "
                                              "state, history state, errored seconds, count and rate)."},
                 {"EE4AlarmType", "E4 Alarm Types."}},
                {{"EDs1Framing", "{CC6C236A-B959-4D44-8670-F4D9DC6D28DC}"_guid},
                 {"EE4AlarmType", "{1DA76849-4614-4452-8D93-A8A31F17E162}"_guid}},
                {{"IDs1Injection", "GetErrorType", {"GetErrorType", "errorInjectionMode"}},
                 {"IE3StatisticRx", "GetError", {"GetError", "errorType"}},
                 {"IDs1Injection", "SetErrorType", {"SetErrorType", "errorInjectionMode", "errorType"}}});
}

// The empty text for ComGfpReservedPliList is an expectation too: the interface is described while
// its class is not. The literals keep the descriptions' own wording and spacing, including the
// space after "(8 bits).".
TEST(LayerTypeLibraryTexts, GfpAndVcat) {
    ExpectTexts({{"IGfpReservedPliList", "A collection of the currently available reserved PLI. The returned reserved "
                                         "PLI type are of type EGfpReservedPli. This collection uses a 1-based index."},
                 {"ComGfpReservedPliList", ""},
                 {"IGfpConfigurationTx",
                  "Manages the configuration options for the Generic Framing Procedure for the TX direction."},
                 {"IGfpOhStatisticRx.Cid", "The Channel ID (8 bits). "},
                 {"IGfpInjection.SendReservedPli", "Send a Reserved PLI frame."},
                 {"IVcgInjectionRx.RenumberExpectedSequenceIndicator",
                  "Renumbers expected sequence indicators request"},
                 {"IGfpExiList", "This collection uses a 1-based index."},
                 {"EGfpCdfUpi", "Client Data Frame User Payload Identifiers for the Generic Framing Procedure."},
                 {"EVcgAlarmType", "VCAT group alarm types."}},
                {{"EGfpCdfUpi", "{D8D16E85-8FE3-4900-8BA1-7925D8450F2E}"_guid},
                 {"EVcgMemberType", "{C261DC1C-8AA5-4366-93B8-9BAB8A129810}"_guid}},
                {{"IGfpInjection", "SetErrorType", {"SetErrorType", "errorGenerationMode", "errorType"}},
                 {"IGfpStatisticTx", "GetCounter", {"GetCounter", "counterType"}}});
}

// The irregular spellings are part of what is pinned, among them the small i in
// "ISdtinjectionRxEvents" and the space before the full stop in the ESdtLayer text. Correcting one
// here without changing the description would break the test.
TEST(LayerTypeLibraryTexts, PhysicalAndServiceDisruption) {
    ExpectTexts({{"ISdtStatisticRx.ShortestTime", "The Shortest Service Disruption Time. (usec) "},
                 {"ISdtTriggerList", "A collection of supported Service Disruption Time triggers. The triggers are of "
                                     "type ESdtTrigger. This collection uses various index values"},
                 {"ComSdtLayerList", "Implements the functionality of the ISdtLayerList interface."},
                 {"ISdtinjectionRxEvents", "Defines events that could be thrown by the ISdtInjectionRx interface."},
                 {"ESdtLayer", "Supported SDH Layer For Service Disruption Time ."},
                 {"IExternalTimingConfigurationTx.Lbo", "The Line Build Out of the external timing in dB."},
                 {"IUserPatternConfiguration.SetUserPattern",
                  "Sets the user pattern at the specified index (index must be between 1 and 10 and the user pattern "
                  "maximum length is 32 bits)."},
                 {"IElectricalConnectorStatisticRx", "Provides the statistics for the Electrical Connector for the RX "
                                                     "direction."},
                 {"EPattern", "Test patterns used as payload."}},
                {{"ESdtTrigger", "{B1DCE861-8819-40C6-A465-A72619C00F2B}"_guid}},
                {{"ISdtStatisticRx", "GetAlarm", {"GetAlarm", "AlarmType"}},
                 {"IUserPatternConfiguration",
                  "SetUserPattern",
                  {"SetUserPattern", "userPatternIndex", "userPattern"}}});
}

// The framework's value lists and injection base the layers build on.
TEST(LayerTypeLibraryTexts, ValueListsAndTheInjectionBase) {
    // IBaseObjectEvents is never examined as a class's own events, because SourceOwnEvents passes
    // over it, so its lack of help is stated here. The two "_NewEnum" entries show that the same
    // member may have a text in one list and none in another.
    ExpectTexts({{"IFramingList", "A collection of the currently available framing for the signal. The contained "
                                  "framing type varies by interface. This collection uses a 1-based index."},
                 {"ISdtLayerList._NewEnum",
                  "Provides a means to iterate through the collection. Used by automation clients."},
                 {"IBaseInjection.AutomatedErrorContinuousModeStatus",
                  "The automated error continuous mode status (true: continuous mode enabled, false: continuous mode "
                  "is disabled)."},
                 // Entries whose descriptions give no text carry none.
                 {"IFramingList._NewEnum", ""},
                 {"IBaseObjectEvents", ""}},
                {},
                {{"IFramingList", "Item", {"Item", "Index"}},
                 {"IBaseObject", "GetMemberState", {"GetMemberState", "memberId"}}});
}

}  // namespace
