#include "instruments/transport/server/tools/pirrow_tree_demo.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "instruments/transport/framework/com/pirrow_interfaces.h"
#include "instruments/transport/test_case/host/test_case_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/ccombstr.h"
#include "platform/com/safearray.h"
#include "platform/win/machine_root.h"
#include "platform/xml/file_io.h"
#include "instruments/transport/test_model/layers/tm_timeslots.h"

namespace {

constexpr char16_t kConfigurationKey[] = u"/Pirrow/Test[@id='1']/Configuration";
constexpr char kSavedFile[] = "C:\\Quor\\Config\\TestTree.xml";

using Print = std::function<void(const std::string&)>;

std::string Hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

template <class T>
CComPtr<T> ItemAs(IDispatch* list_item) {
    CComQIPtr<T> item(list_item);
    return CComPtr<T>(item.p);
}

// The data paths of the node and of every node below it, one line each.
void PrintKeys(ITestTreeNodeConfiguration& node, const Print& print) {
    CComPtr<ITestTreeNodeInformation> information;
    CComPtr<ITestTreeNodeDataPathList> paths;
    if (FAILED(node.get_NodeInformation(&information.p)) || FAILED(information->get_DatapathList(&paths.p))) return;
    LONG count = 0;
    paths->get_Count(&count);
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
        SysFreeString(text);
    }
    CComPtr<ITestTreeNodeConfigurationList> children;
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
    const std::string bytes(static_cast<const char*>(data), saved->rgsabound[0].cElements);
    SafeArrayUnaccessData(saved);
    if (const auto mapped = quor::win::map_path(kSavedFile)) {
        std::error_code ignored;
        std::filesystem::create_directories(mapped->parent_path(), ignored);
    }
    return quor::xml::write_file(kSavedFile, bytes).ok();
}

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
    const HRESULT result = parent.AddChild(static_cast<ETestTreeNodeType>(type), first, second, third, 0, 0, &child.p);
    print("AddChild " + what + ": " + Hex(result));
    return SUCCEEDED(result) ? child : CComPtr<ITestTreeNodeConfiguration>();
}

// The node's one-based position levels.
std::vector<LONG> PositionOf(ITestTreeNodeConfiguration& node) {
    CComPtr<ITestTreeNodeInformation> information;
    CComPtr<ITestTreeNodePosition> position;
    std::vector<LONG> levels(3, -1);
    if (FAILED(node.get_NodeInformation(&information.p)) || FAILED(information->get_NodePosition(&position.p)))
        return levels;
    position->get_FirstLevelNumber(&levels[0]);
    position->get_SecondLevelNumber(&levels[1]);
    position->get_ThirdLevelNumber(&levels[2]);
    return levels;
}

// The TU-12's placement as the tree computes it from its position: its
// tributary index and the background's TUG-3, TUG-2 and TU numbers.
void PrintTributary(ITestTreeNodeConfiguration& tu12, const Print& print) {
    const std::vector<LONG> at = PositionOf(tu12);
    const int index = tm_slots::GetTributaryIndex(tm_slots::kTu12, tm_slots::kAu4, at[0] - 1, at[1] - 1, at[2] - 1);
    std::string background;
    for (LONG level : at) background += " " + std::to_string(tm_slots::GetBackgroundNumber(std::to_string(level)));
    print("TU-12 at (" + std::to_string(at[0]) + ", " + std::to_string(at[1]) + ", " + std::to_string(at[2]) +
          "): PositionLevel1 " + std::to_string(index) + ", background" + background);
}

// STM-16, AU-4, TU-12 and E1 below the optical interface; then the AU-4
// swapped for a group of three AU-3v members.
int RunLayers(ITestTreeNodeConfiguration& test, const Print& print) {
    print("The layers:");
    CComPtr<ITestTreeNodeConfiguration> optical = AddAt(test, 6, 1, 0, 0, "optical at 1", print);
    CComPtr<ITestTreeNodeConfiguration> stm16 = optical ? AddAt(*optical, 7, 1, 0, 0, "STM-16 at 1", print) : nullptr;
    CComPtr<ITestTreeNodeConfiguration> au4 = stm16 ? AddAt(*stm16, 16, 1, 1, 0, "AU-4 at (1, 1)", print) : nullptr;
    CComPtr<ITestTreeNodeConfiguration> tu12 = au4 ? AddAt(*au4, 22, 3, 7, 3, "TU-12 at (3, 7, 3)", print) : nullptr;
    CComPtr<ITestTreeNodeConfiguration> e1 = tu12 ? AddAt(*tu12, 28, 1, 0, 0, "E1 at 1", print) : nullptr;
    if (!e1) return 1;
    PrintKeys(*optical, print);
    PrintTributary(*tu12, print);
    print("The AU-4 swapped for a group:");
    print("RemoveChild AU-4: " + Hex(stm16->RemoveChild(static_cast<ETestTreeNodeType>(16), 1, 1, 0, 0, 0)));
    if (!AddAt(*stm16, 48, 1, 0, 0, "group at 1", print)) return 1;
    for (LONG a = 1; a <= 3; ++a) {
        CComPtr<ITestTreeNodeConfiguration> member =
            AddAt(*stm16, 50, 1, 1, a, "AU-3v at (1, 1, " + std::to_string(a) + ")", print);
        if (!member) return 1;
        PrintKeys(*member, print);
    }
    PrintAvailable(*stm16, print);
    return 0;
}

}  // namespace

int RunTreeDemo(IUnknown* instrument, const Print& print) {
    const auto refused = [&](const char* what, HRESULT result) {
        print(std::string(what) + ": " + Hex(result));
        return 1;
    };
    CComQIPtr<quor::transport::IPirrow> pirrow(instrument);
    if (!pirrow) return refused("IPirrow", E_NOINTERFACE);
    CComPtr<IDispatch> found;
    CComBSTR key(kConfigurationKey);
    HRESULT result = pirrow->GetInterfaceInstance(key, &found.p);
    CComQIPtr<ITestConfiguration> configuration(found.p);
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
    tests->get_Item(1, &item.p);
    CComPtr<ITestTreeNodeConfiguration> test = ItemAs<ITestTreeNodeConfiguration>(item.p);
    CComPtr<ITestTreeNodeConfiguration> bnc;
    result = test->AddChild(static_cast<ETestTreeNodeType>(4), 1, 0, 0, 0, 0, &bnc.p);
    print("AddChild BNC at 1: " + Hex(result));
    if (FAILED(result)) return 1;
    PrintKeys(*bnc, print);
    PrintAvailable(*bnc, print);

    SAFEARRAY* saved = nullptr;
    if (FAILED(result = configuration->SerializeToDataModel(&saved))) return refused("SerializeToDataModel", result);
    const bool written = WriteSaved(saved);
    SafeArrayDestroy(saved);
    print(std::string("Saved the test to ") + kSavedFile + (written ? "" : ": not written"));
    print("Clear: " + Hex(configuration->Clear()));
    SAFEARRAY* restored = ReadSaved();
    if (!restored) return refused("Reading the saved test", E_FAIL);
    result = configuration->RestoreFromDataModel(restored);
    SafeArrayDestroy(restored);
    print("RestoreFromDataModel: " + Hex(result));
    print("The tree after the restore:");
    PrintKeys(*root, print);
    if (FAILED(result) || RunLayers(*test, print) != 0) return 1;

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
    return FAILED(result) ? 1 : 0;
}
