#pragma once
// The inventory sub-application in an application of its own, over the
// recording platform or the module peer, with a hardware-access client that
// records each power call and can refuse. Until the host fills
// "ModuleInventory" itself, a test owns it and publishes its content.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/application/apf_application.h"
#include "instruments/transport/application/apf_sub_app_factory.h"
#include "instruments/transport/application/tests/test_link.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "instruments/transport/link/inventory/db_mod_inv.h"
#include "instruments/transport/link/inventory/sub_app_mod_inv_host_for_zq90.h"
#include "platform/com/com_error.h"

namespace inventory_testing {

class RecordingVelmWrapper : public VelmWrapperStub {
public:
    struct Call {
        std::string what;
        std::array<std::uint16_t, 4> currents;
        bool operator==(const Call&) const = default;
    };
    enum class Answer { Grant, Refuse, ComError };

    bool ReservePower(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) override {
        return Record("ReservePower", {a, b, c, d}, reserve) && VelmWrapperStub::ReservePower(a, b, c, d);
    }
    bool ReleasePower(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) override {
        return Record("ReleasePower", {a, b, c, d}, Answer::Grant) && VelmWrapperStub::ReleasePower(a, b, c, d);
    }
    bool CanReservePower(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) override {
        return Record("CanReservePower", {a, b, c, d}, trial);
    }
    // The calls of one kind, in order.
    std::vector<Call> Calls(const std::string& what) const {
        std::vector<Call> chosen;
        for (const Call& call : calls)
            if (call.what == what) chosen.push_back(call);
        return chosen;
    }

    Answer reserve = Answer::Grant;
    Answer trial = Answer::Grant;
    std::vector<Call> calls;

private:
    bool Record(const char* what, std::array<std::uint16_t, 4> currents, Answer answer) {
        calls.push_back({what, currents});
        if (answer == Answer::ComError) throw _com_error(E_FAIL);
        return answer == Answer::Grant;
    }
};

class InventoryFactory : public ApfSubAppFactory {
public:
    using ApfSubAppFactory::ApfSubAppFactory;
    void CreateSubApplications() override { Add(new SubAppModInvHostForZq90(ApfIdentifier("ModInv", 0))); }
};

struct Inventory {
    std::vector<SoftwarePackageContainer> boards;
    bool memory = true;
};
// Carrowen, Dunlark and Fenmarl at 1.0 with a memory extension.
inline Inventory FullInventory() {
    using Board = SoftwarePackageContainer;
    return {{Board("Carrowen", "1.0"), Board("Dunlark", "1.0"), Board("Fenmarl", "1.0")}, true};
}

class InventoryApplication : public ApfApplication {
public:
    explicit InventoryApplication(bool over_peer = false, bool demo = false) : link(over_peer) {
        SetDemoMode(demo);
        SetDbManager(&manager);
        SetVelmWrapper(&power);
        sub_app_factory_ = &factory;
        factory.CreateSubApplications();
        host = static_cast<SubAppModInvHost*>(factory.Find(ApfIdentifier("ModInv", 0)));
    }
    ~InventoryApplication() override {
        Stop();
        SetDbManager(nullptr);
        manager.Stop();
    }
    // The first start phase alone, so that a test may watch the objects.
    void CreateDbObjects() {
        if (objects_made_) return;
        factory.CreateDbObjects();
        objects_made_ = true;
    }
    // The start phases in the application's order.
    void Start() {
        CreateDbObjects();
        factory.CreateComObjects();
        factory.CreateControllers();
        factory.Activate();
        started_ = true;
    }
    void Stop() {
        if (!started_) return;
        started_ = objects_made_ = false;
        factory.DestroyControllers();
        factory.DestroyComObjects();
        factory.DestroyDbObjects();
    }
    // "ModuleInventory" with these boards, as the host fills it, told to
    // its observers.
    void Publish(const Inventory& content) {
        DbModInv& inventory = *host->GetInventory();
        if (!inventory.IsOwner()) inventory.RegisterOwner(&owner_);
        ListContainer<SoftwarePackageContainer> boards;
        boards.GetList() = content.boards;
        inventory.GetBoardRevisionList().SetValue(boards);
        ListContainer<DeviceContainer> memory;
        if (content.memory) memory.GetList().push_back(DeviceContainer("Carrowen", "DDR-1", "SN-1", "A"));
        inventory.GetDdrDeviceList().SetValue(memory);
        inventory.Update();
    }

    app_testing::TestLink link;
    DbManager manager{link.Platform()};
    RecordingVelmWrapper power;
    InventoryFactory factory{this, nullptr};
    SubAppModInvHost* host = nullptr;

private:
    DbOwner owner_;
    bool objects_made_ = false;
    bool started_ = false;
};

}  // namespace inventory_testing
