#pragma once
// Both service disruption receivers in a factory with the test case
// handler, the multiplex section receiver "SdhMsRx" (SDT layer 4) and the
// kit's sample receiver "SmplRx" (SDT layer 13), each run through the
// server's hooks; the two layers joined and mounted, so that their
// statistics offer triggers, and the handler's map for the data path
// naming them. A receiver is placed as the test tree places it. For the
// tests and for a program without the test framework (a fuzzer).
#include <string>
#include <vector>

#include "instruments/transport/layers/common/tests/sample_layer.h"
#include "instruments/transport/database/db_sdt_triggers.h"
#include "instruments/transport/layers/physical/sdt/test_app_sdt_rx_host.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_application.h"
#include "instruments/transport/layers/sonet_sdh/section/test_app_ms_rx_host.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/db_test_leaf_branch_structure.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/db_test_structure.h"

namespace sdt_testing {

struct SdtRig {
    static inline const std::string kDataPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/Pattern/";
    static inline const std::string kLayerPath = "/Pirrow/Test[@id='1']/Optical[@id='1'][@dir='Rx']/Stm16/";
    static inline const std::string kPath = "/Pirrow/ServiceDisruption[@id='1']/";

    explicit SdtRig(bool over_peer = false) : application(over_peer) {
        if (!over_peer) application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        for (ApfSubApplication* each : std::initializer_list<ApfSubApplication*>{handler, ms, e1, sdt1, sdt2})
            application.factory.Add(each);
        application.factory.CreateDbObjects();
        application.factory.CreateComObjects();
        application.factory.CreateControllers();
        for (DbObject* record : {static_cast<DbObject*>(handler->GetTchAppParam()),
                                 static_cast<DbObject*>(handler->GetInjection()),
                                 static_cast<DbObject*>(handler->GetStructure())})
            record->RegisterOwner(&owner);
        for (ApfTestApplication* layer : {static_cast<ApfTestApplication*>(ms), static_cast<ApfTestApplication*>(e1)})
            MountLayer(*layer, *handler, owner, kLayerPath);
        DbTestLeafBranchStructure& leaves = *handler->GetLeafBranchStructure();
        leaves.AddFirstMapEntry(ESdtLayerE1, "SmplRx");
        leaves.AddFirstMapEntry(ESdtLayerMs, "SdhMsRx");
        leaves.StoreFirstMap(kDataPath);
    }
    ~SdtRig() {
        for (TestAppSdtRxHost* sdt : {sdt1, sdt2})
            if (sdt->GetDescription() != "INVALID") sdt->Unmount();
        application.factory.DestroyControllers();
        application.factory.DestroyComObjects();
        application.factory.DestroyDbObjects();
    }
    // As the tree places a receiver: its parameters written at once and
    // sent, then the mount.
    void Place(TestAppSdtRxHost& sdt, const std::string& path = kPath, const std::string& data_path = kDataPath) {
        DbSdtAppParam& parameters = sdt.GetSdtAppParam();
        if (!parameters.GetOwner()) parameters.RegisterOwner(&owner);
        parameters.SetAutoUpdate(false);
        parameters.SetReserved(true);
        parameters.SetActiveDataPath(data_path);
        parameters.SetActiveTCH("TestCaseHandler");
        parameters.Update();
        parameters.SetAutoUpdate(true);
        sdt.Mount(path, 0);
    }
    DbDataListValidList<unsigned int>& TriggerList(ApfTestApplicationRx& layer) {
        return layer.GetSdtTriggers()->TriggerList();
    }
    std::vector<unsigned> Selected(ApfTestApplicationRx& layer) { return TriggerList(layer).GetValue().GetList(); }

    Application application;
    DbOwner owner;
    app_testing::RecordingHandler* handler = new app_testing::RecordingHandler;
    TestAppMsRxHost* ms = new TestAppMsRxHost;
    sample::SmplRx* e1 = new sample::SmplRx;
    TestAppSdtRxHost* sdt1 = new TestAppSdtRxHost(ApfIdentifier("SdtRx_1", 161));
    TestAppSdtRxHost* sdt2 = new TestAppSdtRxHost(ApfIdentifier("SdtRx_2", 162));
};

}  // namespace sdt_testing
