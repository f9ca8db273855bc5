// The dispatch tables of tree_item_interfaces.h. The folder is headers only:
// each module that speaks these interfaces compiles this file in
// (quor_tables), as it holds its own registration of them.
#include "instruments/transport/test_model/tree_item_interfaces.h"

namespace {
// The five level numbers of a position, as AddChild, RemoveChild and
// ModifyNodePosition name them.
#define QUOR_TREE_LEVELS \
    "nodePositionFirstLevelNumber, nodePositionSecondLevelNumber, nodePositionThirdLevelNumber, " \
    "nodePositionFourthLevelNumber, nodePositionFifthLevelNumber"
// The names stand in the order of ModifyNodePosition's five parameters. A change to that signature
// has to be followed here by hand, since the compiler can't compare a text with a parameter list.
constexpr char kLevelNames[] = QUOR_TREE_LEVELS;
// Six names for six parameters: the node type comes first, as in the declaration of RemoveChild.
constexpr char kRemoveChildNames[] = "NodeType, " QUOR_TREE_LEVELS;
// A seventh name covers the out pointer that ends AddChild's parameters. The levels come from a
// macro because only literals join at compile time; kLevelNames, being an array, could not be
// spliced in.
constexpr char kAddChildNames[] = "NodeType, " QUOR_TREE_LEVELS ", ppTestTreeNode";
#undef QUOR_TREE_LEVELS
}  // namespace

// A full specialisation is an ordinary function, not an inline one, so its body can stand in only
// one source file of a module. The header therefore just declares it.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodeConfiguration>() {
    // Built on the first call, once even if threads race for it, and shared by later calls. The
    // first argument of an entry is its DISPID; clients may hold on to these numbers, so a new
    // member takes a new number instead of shifting the old ones.
    static const DispatchTable table{
        method(1, "AddChild", &ITestTreeNodeConfiguration::AddChild).help("", kAddChildNames),
        method(2, "RemoveChild", &ITestTreeNodeConfiguration::RemoveChild).help("", kRemoveChildNames),
        method(3, "ModifyNodePosition", &ITestTreeNodeConfiguration::ModifyNodePosition).help("", kLevelNames),
        prop_get(4, "NodeInformation", &ITestTreeNodeConfiguration::get_NodeInformation).help("", "ppNodeInformation"),
        prop_get(5, "Parent", &ITestTreeNodeConfiguration::get_Parent).help("", "ppParent"),
        prop_get(6, "ActiveChildren", &ITestTreeNodeConfiguration::get_ActiveChildren).help("", "ppActiveChildren"),
        prop_get(7, "AvailableChildren", &ITestTreeNodeConfiguration::get_AvailableChildren).help("", "ppAvailableChildren"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodePosition>() {
    // The ids 1 to 5 equal the level that the property reads, so FifthLevelNumber is 5.
    static const DispatchTable table{
        prop_get(1, "FirstLevelNumber", &ITestTreeNodePosition::get_FirstLevelNumber),
        prop_get(2, "SecondLevelNumber", &ITestTreeNodePosition::get_SecondLevelNumber),
        prop_get(3, "ThirdLevelNumber", &ITestTreeNodePosition::get_ThirdLevelNumber),
        prop_get(4, "FourthLevelNumber", &ITestTreeNodePosition::get_FourthLevelNumber),
        prop_get(5, "FifthLevelNumber", &ITestTreeNodePosition::get_FifthLevelNumber),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodeInformation>() {
    // DatapathList passes help a single text, without the parameter names that the configuration's
    // entries give as a second one.
    static const DispatchTable table{
        prop_get(1, "NodeType", &ITestTreeNodeInformation::get_NodeType),
        prop_get(2, "NodePosition", &ITestTreeNodeInformation::get_NodePosition),
        prop_get(3, "DatapathList", &ITestTreeNodeInformation::get_DatapathList)
            .help("The list of full datapath (from the root down to the current node)"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeChildNodeAvailability>() {
    // Entries 2 and 3 give lists of positions, while MaximumPosition gives one position object.
    static const DispatchTable table{
        prop_get(1, "NodeType", &ITestTreeChildNodeAvailability::get_NodeType),
        prop_get(2, "AvailableNodePosition", &ITestTreeChildNodeAvailability::get_AvailableNodePosition),
        prop_get(3, "UnavailableNodePosition", &ITestTreeChildNodeAvailability::get_UnavailableNodePosition),
        prop_get(4, "MaximumPosition", &ITestTreeChildNodeAvailability::get_MaximumPosition),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodeDataPath>() {
    static const DispatchTable table{
        prop_get(1, "DataPath", &ITestTreeNodeDataPath::get_DataPath),
        prop_get(2, "Direction", &ITestTreeNodeDataPath::get_Direction),
    };
    return table;
}
