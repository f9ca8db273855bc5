#pragma once
// The test local server of a demo instrument, for the tree reached from
// another process: its class hands a client the server's one instrument,
// initialised in demo mode and ready. Both processes make the interfaces of
// the way to the tree known with MarshalTreeInterfaces.
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/object_model/pirrow_interfaces.h"
#include "instruments/transport/server/test_case_host/test_case_interfaces.h"
#include "instruments/transport/test_model/tree_item_interfaces.h"
#include "platform/com/marshal_table.h"

inline constexpr CLSID kTreeInstrumentClass = "{6B1D2E47-3C8A-4F95-B0D6-92E4A7C15F38}"_guid;

inline void MarshalTreeInterfaces() {
    static const quor::com::MarshalledInterfaces<quor::transport::IPirrow, ITestConfiguration, ITestConfigurationEvents,
                                                 ITestTreeNodeConfiguration, ITestTreeNodeConfigurationList,
                                                 ITestTreeNodeInformation, ITestTreeNodeDataPathList,
                                                 ITestTreeNodeDataPath>
        known;
}
