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
    return FAILED(result) ? 1 : 0;
}
