/*
 * Drives the test tree as a client would, through COM interfaces, and prints what each step leaves
 * behind. RunTreeDemo adds a BNC node, saves the test to a file, clears it, restores it from the
 * file and prints the tree again. It then has RunLayers build an SDH stack and swap part of it for
 * a concatenated group, has MountTest mount the test, and repeats the save, clear and restore with
 * the richer tree. The printing helpers read node keys and positions through COM, while
 * PrintTributary and PrintGroup look past it into the applications' parameters.
 */
#include "instruments/transport/server/tools/pirrow_tree_demo.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "instruments/transport/layers/gfp_vcat/db_vcg_app_param.h"
#include "instruments/transport/layers/sonet_sdh/background/db_bg_lp_app_param_tx.h"
#include "instruments/transport/server/com_pirrow.h"
#include "instruments/transport/server/tools/pirrow_demo_support.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/safearray.h"
#include "platform/win/machine_root.h"
#include "platform/xml/file_io.h"

namespace {

constexpr char16_t kConfigurationKey[] = u"/Pirrow/Test[@id='1']/Configuration";
constexpr char16_t kStatisticKey[] = u"/Pirrow/Test[@id='1']/Statistic";
// Both rounds use this one file, so the layers overwrite the first saved test. It is a Windows
// path, which map_path turns into a place on the host.
constexpr char kSavedFile[] = "C:\\Quor\\Config\\TestTree.xml";

using Print = std::function<void(const std::string&)>;

std::string Hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

// Queries the item for T and gives a null pointer when it does not offer that interface. The
// returned pointer takes its own reference before the local one is released.
template <class T>
CComPtr<T> ItemAs(IDispatch* list_item) {
    CComQIPtr<T> item(list_item);
    return CComPtr<T>(item.p);
}

// The data paths of the node and of every node below it, one line each.
void PrintKeys(ITestTreeNodeConfiguration& node, const Print& print) {
    // A node prints its own paths first and then recurses into its children, so a parent's keys
    // stand above those of its subtree. A node whose information cannot be read is left out
    // together with everything below it.
    CComPtr<ITestTreeNodeInformation> information;
    CComPtr<ITestTreeNodeDataPathList> paths;
    if (FAILED(node.get_NodeInformation(&information.p)) || FAILED(information->get_DatapathList(&paths.p))) return;
    LONG count = 0;
    paths->get_Count(&count);
    // These lists count from 1 up to and including the count, as COM collections do; a loop from 0
    // would miss the last item.
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        paths->get_Item(i, &item.p);
        CComPtr<ITestTreeNodeDataPath> path = ItemAs<ITestTreeNodeDataPath>(item.p);
        BSTR text = nullptr;
        ETestTreeNodeDirection direction{};
        path->get_DataPath(&text);
        path->get_Direction(&direction);
        print("key " + quor::com::to_utf8(quor::com::bstr_view(text)) + " direction " +
              std::to_string(static_cast<int>(direction)));
        // The string belongs to the caller once get_DataPath returns it. It can be freed here
        // because the UTF-8 text is a copy.
        SysFreeString(text);
    }
    CComPtr<ITestTreeNodeConfigurationList> children;
    // The count variable is used again for the children; the loop over the paths is finished by
    // now.
    if (FAILED(node.get_ActiveChildren(&children.p))) return;
    children->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        children->get_Item(i, &item.p);
        if (CComPtr<ITestTreeNodeConfiguration> child = ItemAs<ITestTreeNodeConfiguration>(item.p))
            PrintKeys(*child, print);
    }
}

void PrintAvailable(ITestTreeNodeConfiguration& node, const Print& print) {
    CComPtr<ITestTreeChildNodeAvailabilityList> available;
    if (FAILED(node.get_AvailableChildren(&available.p))) return;
    LONG count = 0;
    available->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        CComPtr<IDispatch> item;
        available->get_Item(i, &item.p);
        CComPtr<ITestTreeChildNodeAvailability> child = ItemAs<ITestTreeChildNodeAvailability>(item.p);
        ETestTreeNodeType type{};
        child->get_NodeType(&type);
        // A type is offered with a list of the places where it may go; just the length of that
        // list is printed, not the places.
        CComPtr<ITestTreeNodePositionList> positions;
        child->get_AvailableNodePosition(&positions.p);
        LONG free = 0;
        positions->get_Count(&free);
        print("available child type " + std::to_string(static_cast<int>(type)) + " at " + std::to_string(free) +
              " position(s)");
    }
}

bool WriteSaved(SAFEARRAY* saved) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(saved, &data))) return false;
    // The bytes are copied out while the array is locked, so the file is written after the lock is
    // released. The length is the element count of the first dimension, which equals the size in
    // bytes only for a one-dimensional array of bytes.
    const std::string bytes(static_cast<const char*>(data), saved->rgsabound[0].cElements);
    SafeArrayUnaccessData(saved);
    if (const auto mapped = quor::win::map_path(kSavedFile)) {
        std::error_code ignored;
        // An error here is dropped on purpose: if the folder is really missing, write_file fails
        // and its result is returned.
        std::filesystem::create_directories(mapped->parent_path(), ignored);
    }
    return quor::xml::write_file(kSavedFile, bytes).ok();
}

// The caller owns the returned array and must destroy it. Null means that the file could not be
// read or the array not created.
SAFEARRAY* ReadSaved() {
    std::string bytes;
    if (!quor::xml::read_file(kSavedFile, bytes, 5'000'000).ok()) return nullptr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
    void* data = nullptr;
    if (array && SUCCEEDED(SafeArrayAccessData(array, &data))) {
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(data));
        SafeArrayUnaccessData(array);
    }
    return array;
}

// A child added one-based at (first, second, third); null when refused.
CComPtr<ITestTreeNodeConfiguration> AddAt(ITestTreeNodeConfiguration& parent, int type, LONG first, LONG second,
                                          LONG third, const std::string& what, const Print& print) {
    CComPtr<ITestTreeNodeConfiguration> child;
    // Levels a node type does not use are passed as 0: an STM-16 needs only the first, an AU-4
    // two, a TU-12 all three. The fourth and fifth numbers are 0 for the nodes added here.
    const HRESULT result = parent.AddChild(static_cast<ETestTreeNodeType>(type), first, second, third, 0, 0, &child.p);
    print("AddChild " + what + ": " + Hex(result));
    return SUCCEEDED(result) ? child : CComPtr<ITestTreeNodeConfiguration>();
}

// The node's one-based position levels.
std::vector<LONG> PositionOf(ITestTreeNodeConfiguration& node) {
    CComPtr<ITestTreeNodeInformation> information;
    CComPtr<ITestTreeNodePosition> position;
    // Levels that cannot be read stay at -1, so the vector has three entries in any case and
    // callers may index it without a check.
    std::vector<LONG> levels(3, -1);
    if (FAILED(node.get_NodeInformation(&information.p)) || FAILED(information->get_NodePosition(&position.p)))
        return levels;
    position->get_FirstLevelNumber(&levels[0]);
    position->get_SecondLevelNumber(&levels[1]);
    position->get_ThirdLevelNumber(&levels[2]);
    return levels;
}

// The parameters of the instrument's application of that name, or null.
template <class Param>
Param* ParamOf(quor::transport::ComPirrow& instrument, const std::string& name) {
    // Null can mean no factory, no application of that name, or parameters of a type other than
    // Param; callers treat these alike.
    ApfSubAppFactory* factory = instrument.GetApplication()->GetSubAppFactory();
    auto* app = factory ? dynamic_cast<ApfTestApplication*>(factory->Find(ApfIdentifier(name, 0xFF, 0))) : nullptr;
    return app ? dynamic_cast<Param*>(app->GetAppParam()) : nullptr;
}

// The TU-12's placement as its node wrote it: the tributary's index in the
// AU-4 (PositionLevel1 of its receiver) and the background transmitter's
// TUG-3, TUG-2 and TU numbers.
void PrintTributary(quor::transport::ComPirrow& instrument, ITestTreeNodeConfiguration& tu12, const Print& print) {
    const std::vector<LONG> at = PositionOf(tu12);
    auto* rx = ParamOf<DbAppParamBase>(instrument, "SdhLpRx");
    auto* background = ParamOf<DbBgLpAppParamTx>(instrument, "SdhLpBGTx");
    if (!rx || !background) return print("The factory has no SdhLpRx or SdhLpBGTx");
    // Taken before the parameters are read and held to the end of the function, so both
    // applications' values are read under one key.
    DbAccessKey key(rx);
    print("TU-12 at (" + std::to_string(at[0]) + ", " + std::to_string(at[1]) + ", " + std::to_string(at[2]) +
          "): PositionLevel1 " + std::to_string(rx->GetPosition()[0]) + ", background " +
          std::to_string(background->GetForegroundTug3TimeslotNumber()) + " " +
          std::to_string(background->GetForegroundTug2TimeslotNumber()) + " " +
          std::to_string(background->GetForegroundTuTimeslotNumber()));
}

// The group's members as its parameters hold them: each member's DataPath
// with its member and path applications, and the members' type.
void PrintGroup(quor::transport::ComPirrow& instrument, const Print& print) {
    auto* group = ParamOf<DbVcgAppParam>(instrument, "VcgRx");
    if (!group) return print("The factory has no VcgRx");
    DbAccessKey key(group);
    // A set, so the members print in the order of their path text and each path once.
    std::set<std::string> members;
    group->GetMembers(members);
    for (const std::string& path : members) {
        ApfTestApplication* member = group->GetMemberApplication(path);
        ApfTestApplication* hop = group->GetPathApplication(path);
        // Either application may be absent for a path; a dash then stands in for its name.
        print("member " + path + ": " + (member ? member->GetIdentifier().GetName() : "-") + " and " +
              (hop ? hop->GetIdentifier().GetName() : "-"));
    }
    print("VcgRx VcgMemberType " + std::to_string(group->GetVcgMemberType()));
}

// STM-16, AU-4, TU-12 and E1 below the optical interface; then the AU-4
// swapped for a group of three AU-3v members.
int RunLayers(quor::transport::ComPirrow& instrument, ITestTreeNodeConfiguration& test, const Print& print) {
    print("The layers:");
    // Each node is added below the one before it, and a refused step makes the rest of the chain
    // null. The single test of e1 therefore covers all five, and the printed lines show which one
    // was refused.
    CComPtr<ITestTreeNodeConfiguration> optical = AddAt(test, 6, 1, 0, 0, "optical at 1", print);
    CComPtr<ITestTreeNodeConfiguration> stm16 = optical ? AddAt(*optical, 7, 1, 0, 0, "STM-16 at 1", print) : nullptr;
    CComPtr<ITestTreeNodeConfiguration> au4 = stm16 ? AddAt(*stm16, 16, 1, 1, 0, "AU-4 at (1, 1)", print) : nullptr;
    // An AU-4 carries 3 TUG-3s of 7 TUG-2s of 3 TU-12s, 63 in all, and (3, 7, 3) is the last of
    // them. A mistake in the conversion from three numbers to one index shows up best at this end
    // of the range.
    CComPtr<ITestTreeNodeConfiguration> tu12 = au4 ? AddAt(*au4, 22, 3, 7, 3, "TU-12 at (3, 7, 3)", print) : nullptr;
    CComPtr<ITestTreeNodeConfiguration> e1 = tu12 ? AddAt(*tu12, 28, 1, 0, 0, "E1 at 1", print) : nullptr;
    if (!e1) return 1;
    PrintKeys(*optical, print);
    PrintTributary(instrument, *tu12, print);
    print("The AU-4 swapped for a group:");
    // The AU-4 is named by type and position, the same (1, 1) it was added at. The pointers au4,
    // tu12 and e1 still hold references to the removed nodes, so nothing below may use them as
    // part of the tree.
    print("RemoveChild AU-4: " + Hex(stm16->RemoveChild(static_cast<ETestTreeNodeType>(16), 1, 1, 0, 0, 0)));
    // The group comes before its members. Its pointer is only tested, because the members are
    // added to the STM-16 and not to the group node.
    if (!AddAt(*stm16, 48, 1, 0, 0, "group at 1", print)) return 1;
    for (LONG a = 1; a <= 3; ++a) {
        // The third level alone changes, so the three members take the places (1, 1, 1), (1, 1, 2)
        // and (1, 1, 3).
        CComPtr<ITestTreeNodeConfiguration> member =
            AddAt(*stm16, 50, 1, 1, a, "AU-3v at (1, 1, " + std::to_string(a) + ")", print);
        if (!member) return 1;
        PrintKeys(*member, print);
    }
    PrintGroup(instrument, print);
    PrintAvailable(*stm16, print);
    return 0;
}

// Mounts the test and waits, with a bound, until its state says mounted:
// a test is saved with its content only then.
HRESULT MountTest(quor::transport::IPirrow& pirrow, ITestConfiguration& configuration, const Print& print) {
    HRESULT result = configuration.Mount();
    print("Mount: " + Hex(result));
    if (FAILED(result)) return result;
    CComPtr<IDispatch> found;
    CComBSTR key(kStatisticKey);
    if (FAILED(result = pirrow.GetInterfaceInstance(key, &found.p))) return result;
    CComQIPtr<ITestStatistic> statistic(found.p);
    if (!statistic) return E_NOINTERFACE;
    ETestState state{};
    // Mount returning success is not enough, as the state is reached later. 500 tries with 10 ms
    // between them give it about five seconds; after that the last state read is printed and
    // E_FAIL returned.
    for (int tries = 0; tries < 500; ++tries) {
        if (SUCCEEDED(statistic->get_TestState(&state)) && state == 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    print("TestState " + std::to_string(static_cast<int>(state)));
    return state == 3 ? S_OK : E_FAIL;
}

}  // namespace

int RunTreeDemo(quor::transport::ComPirrow& instrument, const Print& print) {
    // Prints the refused step with its code and gives the value to return, so a failure is
    // reported and left in one statement.
    const auto refused = [&](const char* what, HRESULT result) {
        print(std::string(what) + ": " + Hex(result));
        return 1;
    };
    CComPtr<quor::transport::IPirrow> pirrow(static_cast<quor::transport::IPirrow*>(&instrument));
    CComPtr<IDispatch> found;
    CComBSTR key(kConfigurationKey);
    HRESULT result = pirrow->GetInterfaceInstance(key, &found.p);
    CComQIPtr<ITestConfiguration> configuration(found.p);
    // Two failures are told apart. With no object found, the lookup itself was refused; with an
    // object but no ITestConfiguration, the lookup succeeded and E_NOINTERFACE is reported in
    // place of its success code.
    if (FAILED(result) || !configuration)
        return refused(found ? "The test configuration's interface" : "GetInterfaceInstance of the test configuration",
                       FAILED(result) ? result : E_NOINTERFACE);
    CComPtr<ITestTreeNodeConfiguration> root;
    if (FAILED(result = configuration->get_RootTestTreeNode(&root.p))) return refused("RootTestTreeNode", result);
    print("The fresh tree:");
    PrintKeys(*root, print);

    CComPtr<ITestTreeNodeConfigurationList> tests;
    CComPtr<IDispatch> item;
    root->get_ActiveChildren(&tests.p);
    // Item 1 is the first test, which the tree must already hold: the demonstration adds nodes
    // below it but creates no test of its own.
    tests->get_Item(1, &item.p);
    CComPtr<ITestTreeNodeConfiguration> test = ItemAs<ITestTreeNodeConfiguration>(item.p);
    CComPtr<ITestTreeNodeConfiguration> bnc;
    // The wait names the same node type, 4, that the next call adds.
    pirrow_demo::WaitForOffer(*test, 4);
    result = test->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p);
    print("AddChild BNC at 1: " + Hex(result));
    if (FAILED(result)) return 1;
    PrintKeys(*bnc, print);
    PrintAvailable(*bnc, print);

    SAFEARRAY* saved = nullptr;
    if (FAILED(result = configuration->SerializeToDataModel(&saved))) return refused("SerializeToDataModel", result);
    const bool written = WriteSaved(saved);
    // SerializeToDataModel hands the array over to the caller. It is destroyed once written,
    // whether or not the write succeeded.
    SafeArrayDestroy(saved);
    print(std::string("Saved the test to ") + kSavedFile + (written ? "" : ": not written"));
    // Clearing first means that the tree printed after the restore comes from the file and is not
    // left over from before.
    print("Clear: " + Hex(configuration->Clear()));
    SAFEARRAY* restored = ReadSaved();
    if (!restored) return refused("Reading the saved test", E_FAIL);
    result = configuration->RestoreFromDataModel(restored);
    SafeArrayDestroy(restored);
    print("RestoreFromDataModel: " + Hex(result));
    print("The tree after the restore:");
    PrintKeys(*root, print);
    // The order matters and each step runs only if the one before it succeeded: the layers go into
    // the restored tree, and mounting follows them so that the next save includes them. RunLayers
    // gets the test pointer fetched before Clear, so this relies on that object still standing for
    // the test node.
    if (FAILED(result) || RunLayers(instrument, *test, print) != 0 || FAILED(MountTest(*pirrow, *configuration, print)))
        return 1;

    // The old pointer refers to a destroyed array, so it is reset before its address is passed
    // again.
    saved = nullptr;
    if (FAILED(result = configuration->SerializeToDataModel(&saved))) return refused("SerializeToDataModel", result);
    const bool layers_written = WriteSaved(saved);
    SafeArrayDestroy(saved);
    print(std::string("Saved the layers to ") + kSavedFile + (layers_written ? "" : ": not written"));
    print("Clear: " + Hex(configuration->Clear()));
    restored = ReadSaved();
    if (!restored) return refused("Reading the saved test", E_FAIL);
    result = configuration->RestoreFromDataModel(restored);
    SafeArrayDestroy(restored);
    print("RestoreFromDataModel: " + Hex(result));
    print("The tree after restoring the layers:");
    PrintKeys(*root, print);
    // Success rests on the restore's result code; the printed tree is for the reader to compare
    // with the one before.
    return FAILED(result) ? 1 : 0;
}
