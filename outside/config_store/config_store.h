#pragma once
// The configuration store QuorConfigLib::NodeFactory, an outside component:
// what the settings object calls of it.
//
// The settings object creates a node factory (any server context), opens a
// node by its identifier for reading (NodeFromID with arRead), takes the
// node's collection of named values, asks whether a value exists and reads
// it as a VARIANT.
//
// The stand-in in this folder (an in-process server, `outside_config_store`)
// serves the nodes of one text file in the machine root, read afresh by every
// NodeFromID (config_store_path()):
//
//     ; a comment
//     [{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}]
//     ConfigFilePath=C:\Quor\Remote\RemoteSettings.xml
//
// A section names a node (identifiers compare without regard to case); each
// line "name=value" below it is one text value (UTF-8, names compare without
// regard to case, the first of two equal names counts). Its registration
// writes the demonstration file when the machine root has none.
#include <filesystem>
#include <string>

#include "platform/com/dispatch.h"

namespace QuorConfigLib {

enum EAccessRights : LONG {
    arRead = 1,
    arWrite = 2,
};

// The named values of one node.
struct INodeValues : IDispatch {
    static constexpr IID iid = "{E0A3D110-DA75-11D3-96D5-00902787286C}"_guid;
    // `name` holds the value's name as text.
    virtual HRESULT Exists(VARIANT name, VARIANT_BOOL* present) = 0;
    virtual HRESULT get_Item(VARIANT name, VARIANT* value) = 0;

protected:
    ~INodeValues() = default;
};

struct INode : IDispatch {
    static constexpr IID iid = "{E30CE5EE-DA73-11D3-96D5-00902787286C}"_guid;
    virtual HRESULT get_Values(INodeValues** values) = 0;

protected:
    ~INode() = default;
};

struct INodeFactory : IDispatch {
    static constexpr IID iid = "{E30CE5F4-DA73-11D3-96D5-00902787286C}"_guid;
    virtual HRESULT NodeFromID(BSTR id, EAccessRights access, INode** node) = 0;

protected:
    ~INodeFactory() = default;
};

// The class, as __uuidof(QuorConfigLib::NodeFactory) names it.
struct NodeFactory {
    static constexpr CLSID clsid = "{E30CE5F5-DA73-11D3-96D5-00902787286C}"_guid;
    static constexpr CLSID iid = clsid;
};

}  // namespace QuorConfigLib

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorConfigLib::INodeValues>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorConfigLib::INode>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<QuorConfigLib::INodeFactory>();

namespace quor::outside {

// The node of the remote-control subsystem that the settings object reads.
inline constexpr char kRemoteControlNode[] = "{6AB47229-9FC8-4a5b-B283-E8E8BAE21679}";

// <root>/ConfigStore.ini, the file the stand-in serves.
std::filesystem::path config_store_path();

// Writes the demonstration store (the remote-control node with the paths of
// the demonstration installation) and makes the folder of its settings file,
// unless the store exists; S_FALSE when it did.
HRESULT write_demonstration_config_store();

}  // namespace quor::outside
