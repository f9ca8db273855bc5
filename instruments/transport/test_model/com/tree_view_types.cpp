// The test tree's enumerations, view interfaces and classes in the
// server's type library.
#include "instruments/transport/test_model/com/tree_view_types.h"

#include "instruments/transport/object_model/pirrow_type_library.h"
#include "instruments/transport/test_model/com/com_test_tree_child_node_availability.h"
#include "instruments/transport/test_model/com/com_test_tree_node_configuration.h"
#include "instruments/transport/test_model/com/com_test_tree_node_data_path.h"
#include "instruments/transport/test_model/com/com_test_tree_node_information.h"
#include "instruments/transport/test_model/com/com_test_tree_node_position.h"
#include "instruments/transport/test_model/tm_node_types.h"

namespace {

using quor::com::TypeLibrary;
using quor::transport::DescribeDualInterface;

// One class entry of the type library, tied to the single interface it is listed with.
struct ViewClass {
    CLSID clsid;
    const char* name;
    IID interface;
};

// The loop in AddTestTreeTypes makes one class entry from each row, so a new view class needs a
// row here. Its interface has to be described separately in that function, since the rows give
// only the interface's identifier.
constexpr ViewClass kViewClasses[] = {
    {quor::transport::CLSID_ComTestTreeNodeConfiguration, "ComTestTreeNodeConfiguration",
     ITestTreeNodeConfiguration::iid},
    {quor::transport::CLSID_ComTestTreeNodeInformation, "ComTestTreeNodeInformation", ITestTreeNodeInformation::iid},
    {quor::transport::CLSID_ComTestTreeNodePosition, "ComTestTreeNodePosition", ITestTreeNodePosition::iid},
    {quor::transport::CLSID_ComTestTreeChildNodeAvailability, "ComTestTreeChildNodeAvailability",
     ITestTreeChildNodeAvailability::iid},
    {quor::transport::CLSID_ComTestTreeNodeDataPath, "ComTestTreeNodeDataPath", ITestTreeNodeDataPath::iid},
};

}  // namespace

// Appends to whatever the library already holds and does not look for duplicates, so a second call
// on the same library would enter everything twice.
void AddTestTreeTypes(TypeLibrary& library) {
    quor::com::EnumDescription types{.name = "ETestTreeNodeType"};
    // Names and values come from the tree's own node type table, so a type added there appears in
    // the library without a change here.
    for (const TmNodeTypeRow& row : TmNodeTypes()) types.values.push_back({std::string(row.name), row.value});
    library.enumerations.push_back(std::move(types));
    // Unlike the node types, these values are written out by hand. get_Direction casts the stored
    // direction to this enumeration without a mapping, so the numbers here have to agree with the
    // stored ones.
    library.enumerations.push_back({.name = "ETestTreeNodeDirection",
                                    .values = {{"TestTreeNodeTypeRx", 0},
                                               {"TestTreeNodeTypeTx", 1},
                                               {"TestTreeNodeTypeBoth", 2}}});
    library.interfaces.push_back(DescribeDualInterface<ITestTreeNodeConfiguration>(
        "Manages the configuration of a component for the Test Manager"));
    library.interfaces.push_back(
        DescribeDualInterface<ITestTreeNodeInformation>("Represents the information on a Test Tree node"));
    // Empty braces stand where the other interfaces pass a description text; the data path
    // interface below is entered the same way.
    library.interfaces.push_back(DescribeDualInterface<ITestTreeNodePosition>({}));
    library.interfaces.push_back(DescribeDualInterface<ITestTreeChildNodeAvailability>(
        "Represents an available child node for a Test Tree node"));
    library.interfaces.push_back(DescribeDualInterface<ITestTreeNodeDataPath>({}));
    // Each class lists one interface, flagged as its default, which is the one a client gets when
    // it names only the class.
    for (const ViewClass& view : kViewClasses)
        library.coclasses.push_back({.clsid = view.clsid,
                                     .name = view.name,
                                     .interfaces = {{view.interface, IMPLTYPEFLAG_FDEFAULT}}});
}
