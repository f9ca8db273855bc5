/*
 * Sets up the application, handler, hosts and child in the constructor and takes them apart in the
 * destructor, leaving the join and the mount to each test. By default the link is a recording one:
 * tests feed module messages in with Receive() and collect what was sent with Take(). Incoming
 * messages are not finished when Receive() returns, so Announce() waits until the link has
 * released its message. Interfaces are found by paths below kPath, and only after a mount.
 */
#pragma once
// The optical connector's two applications in the application of
// optical_application.h, a test to join, and a child to place on the
// connector. The module announces its transceivers as it does over the
// link: an update of its inventory.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "instruments/transport/database/db_access_lock.h"
#include "instruments/transport/database/db_binary_stream.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_rx_host.h"
#include "instruments/transport/layers/physical/optical/test_app_opc_tx_host.h"
#include "instruments/transport/layers/physical/optical/tests/optical_application.h"
#include "instruments/transport/test_case/db_test_inject.h"
#include "instruments/transport/test_case/handler/db_tch_app_param.h"
#include "instruments/transport/test_case/handler/tests/recording_handler.h"
#include "outside/module_peer/peer_inventory.h"
#include "platform/win/debug_output.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace optical_testing {

class OpticalTest : public ::testing::Test {
protected:
    static inline const std::string kPath = "/Pirrow/Test[@id='1']/Optical[@id='1']/";

    explicit OpticalTest(bool over_peer = false) : application(over_peer) {
        // Drops traces of earlier tests, which a wait for a trace could otherwise match.
        quor::win::clear_trace();
        if (!over_peer) application.manager.SetAnswerWait(0);  // nothing answers the recording platform
        application.Start();
        handler.SetMainApp(&application);
        handler.CreateDbObjects();
        handler.GetTchAppParam()->RegisterOwner(&owner);
        handler.GetInjection()->RegisterOwner(&owner);
        for (ApfTestApplication* host : Hosts()) {
            layer_testing::MakeLayer(*host, application, owner);
        }
        // A client watches the transmitter's records: their states follow and they are sent.
        for (DbObject* record : {static_cast<DbObject*>(&tx.GetConfiguration()),
                                 static_cast<DbObject*>(&tx.GetInjection()), static_cast<DbObject*>(&tx.GetLaserCutoff())})
            record->SetVisibility(true);
        child.SetMainApp(&application);
        child.SetAppParam(new DbAppParamBase(DbObjectIdentifier("SdhRsTx", "AppParam")));
        child.GetAppParam()->RegisterOwner(&owner);
    }
    ~OpticalTest() override {
        // Each stage is finished for both hosts before the next begins. Controllers and COM
        // objects work on the records, so the records go last.
        for (ApfTestApplication* host : Hosts()) host->DestroyControllers();
        for (ApfTestApplication* host : Hosts()) host->DestroyComObjects();
        for (ApfTestApplication* host : Hosts()) host->DestroyDbObjects();
        child.DestroyDbObjects();
        handler.DestroyDbObjects();
    }
    std::vector<ApfTestApplication*> Hosts() { return {&tx, &rx}; }
    // Kept out of the constructor so that a test can first change the test mode or look at the
    // hosts unmounted. Both hosts join before either is mounted.
    void JoinAndMount() {
        for (ApfTestApplication* host : Hosts()) host->JoinTestStructure(&handler);
        tx.Mount(kPath + "Tx/", 0);
        rx.Mount(kPath + "Rx/", 0);
    }
    // The child at `mapping` on the transmitter, the one before taken away.
    void Place(std::uint8_t mapping) {
        if (!tx.GetChildApplications().empty()) tx.RemoveChildApplication(&child);
        // Set while the child is detached, so the transmitter finds the new mapping when the child
        // is added.
        child.GetAppParam()->SetMapping(mapping);
        tx.AddChildApplication(&child);
    }
    // The module's inventory with one transceiver per speed, applied.
    void Announce(const std::vector<std::string>& speeds) {
        const std::vector<std::uint8_t> body = InventoryWithSfpSpeeds(EmptyInventory(), speeds);
        const std::size_t key_size = std::strlen(kModulePeerInventoryKey);
        std::vector<std::uint8_t> message;
        // One command byte, the key, a zero byte that ends the key, then the body.
        message.reserve(1 + key_size + 1 + body.size());
        message.push_back(ModulePeer::Update);
        message.insert(message.end(), kModulePeerInventoryKey, kModulePeerInventoryKey + key_size);
        message.push_back(0);
        message.insert(message.end(), body.begin(), body.end());
        // Read before the message goes in: taken afterwards, the count might already include it,
        // and the loop would wait its full time for another.
        const std::uint64_t handled = application.link.Released() + 1;
        application.link.Receive(ModulePeer::ToHex(message));
        // Waits at most about 5 seconds, 500 times 10 ms, and then returns without reporting a
        // failure.
        for (int tries = 0; tries < 500 && application.link.Released() < handled; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static std::vector<std::uint8_t> EmptyInventory() {
        DbModInv empty(DbObjectIdentifier("ModInv", "ModuleInventoryInternal"), false);
        std::vector<std::uint8_t> buffer(1024);
        DbBinaryStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        empty.Serialize(stream);
        // Cuts the 1024-byte buffer to what was written, as spare zeros would otherwise count as
        // part of the body.
        buffer.resize(stream.GetSize());
        return buffer;
    }
    bool CutOff() {
        DbAccessKey key(&application.manager);
        return tx.GetLaserCutoff().GetLaserCutoffStatus();
    }
    // How many times the cut-off went to the module since the last call.
    int CutoffSends() {
        int count = 0;
        // Take() empties the link, so messages of other records are dropped too. Searching
        // backwards from position 0 matches only at the start of a message, and each match adds 1.
        for (const std::string& message : application.link.Take())
            count += message.rfind("C8 " + ModulePeer::ToHex(Key("OptConTx\xA7LaserCutoff")), 0) == 0;
        return count;
    }
    static std::vector<std::uint8_t> Key(const std::string& key) { return {key.begin(), key.end()}; }
    template <class Itf>
    CComPtr<Itf> Find(const std::string& key) {
        // Null when nothing is mounted under the key or the object does not offer Itf, so callers
        // check the result before using it.
        CComPtr<IDispatch> found;
        application.interfaces.GetInterface(kPath + key, &found.p);
        CComPtr<Itf> object;
        if (found) found->QueryInterface(Itf::iid, reinterpret_cast<void**>(&object.p));
        return object;
    }

    // The application and the owner are declared first and so destroyed last, after the handler,
    // hosts and child that were given their addresses.
    OpticalApplication application;
    DbOwner owner;
    app_testing::RecordingHandler handler;
    TestAppOpcTxHost tx;
    TestAppOpcRxHost rx;
    ApfTestApplication child{ApfIdentifier("SdhRsTx", 30)};
};

}  // namespace optical_testing
