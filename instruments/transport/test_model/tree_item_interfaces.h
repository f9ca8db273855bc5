/*
 * Declares the abstract interfaces through which a client walks and edits a test tree. From a
 * node's ITestTreeNodeConfiguration, get_Parent and get_ActiveChildren lead to other nodes,
 * get_AvailableChildren tells what may be added, and get_NodeInformation leads to the type,
 * position and data paths. Methods return an HRESULT and hand results over through out pointers. A
 * module that uses the dispatch tables declared at the end must also compile in their definitions.
 */
#pragma once
// The interfaces of the test tree's COM view that the test configuration
// hands out and fires: a view of one node and the value objects it gives.
// Their classes belong to the test tree; the enumerations' values are the
// node types and directions of the tree.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "platform/com/dispatch.h"
#include "platform/com/marshal_table.h"

// No enumerators are listed, but the fixed LONG base makes each LONG value a valid one and keeps
// the size at that of a LONG. Being a type of its own, it can't be mixed up with a direction.
enum ETestTreeNodeType : LONG {};
enum ETestTreeNodeDirection : LONG {};

// Needed because get_NodeInformation names the type before its definition further down.
struct ITestTreeNodeInformation;

// The order of the virtual methods is the order of the vtable slots. Callers compiled against this
// layout break if a method is moved, inserted or given other parameters.
struct ITestTreeNodeConfiguration : IDispatch {
    static constexpr IID iid = "{BDF3D5BF-E031-4BFF-B7D9-514E89277162}"_guid;
    virtual HRESULT AddChild(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third, LONG fourth,
                             LONG fifth, ITestTreeNodeConfiguration** child) = 0;
    virtual HRESULT RemoveChild(ETestTreeNodeType nodeType, LONG first, LONG second, LONG third, LONG fourth,
                                LONG fifth) = 0;
    // Takes no node type, so a call can renumber a node but not turn it into another kind.
    virtual HRESULT ModifyNodePosition(LONG first, LONG second, LONG third, LONG fourth, LONG fifth) = 0;
    virtual HRESULT get_NodeInformation(ITestTreeNodeInformation** information) = 0;
    virtual HRESULT get_Parent(ITestTreeNodeConfiguration** parent) = 0;
    virtual HRESULT get_ActiveChildren(ITestTreeNodeConfigurationList** children) = 0;
    virtual HRESULT get_AvailableChildren(ITestTreeChildNodeAvailabilityList** children) = 0;

protected:
    // Protected, so nobody can delete through an interface pointer; lifetime goes through AddRef
    // and Release. It isn't virtual either, as that would add entries to the vtable.
    ~ITestTreeNodeConfiguration() = default;
};

// Read-only: a position is changed through ModifyNodePosition of the node, not here.
struct ITestTreeNodePosition : IDispatch {
    static constexpr IID iid = "{661DC375-A662-4FC3-AE6D-6F471070BF59}"_guid;
    virtual HRESULT get_FirstLevelNumber(LONG* level) = 0;
    virtual HRESULT get_SecondLevelNumber(LONG* level) = 0;
    virtual HRESULT get_ThirdLevelNumber(LONG* level) = 0;
    virtual HRESULT get_FourthLevelNumber(LONG* level) = 0;
    virtual HRESULT get_FifthLevelNumber(LONG* level) = 0;

protected:
    ~ITestTreeNodePosition() = default;
};

struct ITestTreeNodeInformation : IDispatch {
    static constexpr IID iid = "{738B231A-0B64-48EE-8A05-BB1CB1357576}"_guid;
    virtual HRESULT get_NodeType(ETestTreeNodeType* nodeType) = 0;
    virtual HRESULT get_NodePosition(ITestTreeNodePosition** position) = 0;
    virtual HRESULT get_DatapathList(ITestTreeNodeDataPathList** paths) = 0;

protected:
    ~ITestTreeNodeInformation() = default;
};

struct ITestTreeChildNodeAvailability : IDispatch {
    static constexpr IID iid = "{91A3AA36-202D-4FBC-A58D-ADBE334930E9}"_guid;
    virtual HRESULT get_NodeType(ETestTreeNodeType* nodeType) = 0;
    virtual HRESULT get_AvailableNodePosition(ITestTreeNodePositionList** positions) = 0;
    virtual HRESULT get_UnavailableNodePosition(ITestTreeNodePositionList** positions) = 0;
    virtual HRESULT get_MaximumPosition(ITestTreeNodePosition** position) = 0;

protected:
    ~ITestTreeChildNodeAvailability() = default;
};

struct ITestTreeNodeDataPath : IDispatch {
    static constexpr IID iid = "{334FC51C-EB38-4D06-B6A1-D02E7823ED8E}"_guid;
    virtual HRESULT get_DataPath(BSTR* path) = 0;
    virtual HRESULT get_Direction(ETestTreeNodeDirection* direction) = 0;

protected:
    ~ITestTreeNodeDataPath() = default;
};

// These declarations must come before the first use of the tables, or a source file could
// instantiate the general template instead of the specialisation.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodeConfiguration>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodePosition>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodeInformation>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeChildNodeAvailability>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<ITestTreeNodeDataPath>();

// Inline, so the source files of a module that include this header share one object. A new
// interface has to be added to this list as well as given a dispatch table.
inline const quor::com::MarshalledInterfaces<ITestTreeNodeConfiguration, ITestTreeNodePosition,
                                             ITestTreeNodeInformation, ITestTreeChildNodeAvailability,
                                             ITestTreeNodeDataPath>
    kTreeItemInterfaces;
