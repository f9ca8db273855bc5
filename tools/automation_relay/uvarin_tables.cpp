// The tables of the relay's three interfaces, from which their dispatch,
// type information and proxies are made; each module that holds them
// makes the interfaces known while it is loaded.
#include "tools/automation_relay/uvarin_interfaces.h"

using namespace UVARINLib;

// The name is a string apart from the member pointer, so renaming a method does not change it
// here. The second argument of help names the method's parameter; entries without help take none.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IUvarinObject>() {
    // Built on the first call and kept from then on. kUvarinLib takes this table's address while
    // it is itself being constructed at load time; a table at namespace scope might not be built
    // yet at that moment.
    static const DispatchTable table{
        method(1, "ExecuteAsyncCommand", &IUvarinObject::ExecuteAsyncCommand).help({}, "bstrCmd"),
        method(2, "ReadCommandAnswer", &IUvarinObject::ReadCommandAnswer).help({}, "lAnswer"),
        method(3, "GetStatus", &IUvarinObject::GetStatus).help({}, "lStatus"),
        method(4, "ExecuteAsyncBinaryCommand", &IUvarinObject::ExecuteAsyncBinaryCommand).help({}, "binaryCmd"),
        method(5, "Trigger", &IUvarinObject::Trigger),
        method(6, "DeviceClear", &IUvarinObject::DeviceClear),
    };
    return table;
}

// The numbers start again at 1, so a number identifies a method only together with its interface.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<IUvarinObjectResponse>() {
    static const DispatchTable table{
        method(1, "OperationComplete", &IUvarinObjectResponse::OperationComplete),
        method(2, "ResponseAvailable", &IUvarinObjectResponse::ResponseAvailable).help({}, "binaryCmd"),
        method(3, "QueryError", &IUvarinObjectResponse::QueryError),
        method(4, "CommandError", &IUvarinObjectResponse::CommandError),
    };
    return table;
}

// These are the calls that sinks receive; CommandReceive is the only one with a parameter.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<_IUvarinObjectEvents>() {
    static const DispatchTable table{
        method(1, "CommandReceive", &_IUvarinObjectEvents::CommandReceive).help({}, "binaryCmd"),
        method(2, "TerminateSend", &_IUvarinObjectEvents::TerminateSend),
        method(3, "Trigger", &_IUvarinObjectEvents::Trigger),
        method(4, "DeviceClear", &_IUvarinObjectEvents::DeviceClear),
        method(5, "ByteRequest", &_IUvarinObjectEvents::ByteRequest),
    };
    return table;
}

namespace {
// Nothing refers to this object by name: constructing it at load is its whole use.
const quor::com::MarshalledInterfaces<IUvarinObject, IUvarinObjectResponse, _IUvarinObjectEvents> kMarshalled;
}
