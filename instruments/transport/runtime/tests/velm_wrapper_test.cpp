/*
 * Compares the two power and laser clients: the stub, which keeps its totals locally, and
 * VelmWrapper, which works through a COM service in another process. The service tests take a
 * module's address from the service, build a client for it, and then try to reserve the same
 * module through a separate reservation object. The outcome of that second attempt shows who holds
 * the module. A client holds its module from construction until it is destroyed.
 */
#include "instruments/transport/runtime/velm_wrapper.h"

#include <gtest/gtest.h>

#include "hardware_access/service/ostran_lib.h"
#include "hardware_access/service/tests/ostran_programs.h"
#include "instruments/transport/runtime/velm_wrapper_stub.h"
#include "platform/com/com_error.h"
#include "platform/win/debug_output.h"

namespace {

// The process joins COM, as the instrument object's process does; the client
// itself joins nothing.
class VelmWrapperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }

    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // time the process is joined to COM.
    ostran_testing::MachineRoot root;
};

struct Location {
    LONG card = 0, link = 0, unit = 0, slot = 0;
};

// The first module of the simulated chassis, as the running service lists it.
Location FirstModule() {
    // The checks are EXPECT, because ASSERT cannot be used in a function that returns a value. On
    // failure the caller gets an address of all zeros, with the failure already recorded.
    CComPtr<IKeldrin4> keldrin;
    Location location;
    EXPECT_EQ(ostran_testing::CreateKeldrin(&keldrin), S_OK);
    if (!keldrin) return location;
    const std::vector<LONG> modules = ostran_testing::ModuleHandles(keldrin);
    EXPECT_FALSE(modules.empty());
    if (!modules.empty())
        keldrin->GetModuleAddress(modules[0], &location.card, &location.link, &location.unit, &location.slot);
    return location;
}

// Tries to take the module as a second client and returns the first failing result, from creation
// or from reservation. The object is released on return, so a successful attempt does not keep the
// module from later callers.
HRESULT ReserveElsewhere(const Location& at) {
    CComPtr<IModuleReservation> reservation;
    const HRESULT created = CoCreateInstance(CLSID_ModuleReservation, nullptr, CLSCTX_LOCAL_SERVER,
                                             IModuleReservation::iid, reinterpret_cast<void**>(&reservation));
    if (FAILED(created)) return created;
    return reservation->ReserveModule(at.card, at.link, at.unit, at.slot);
}

}  // namespace

TEST(VelmWrapperStub, AnswersTrueAndKeepsWrappingTotals) {
    VelmWrapperStub stub;
    EXPECT_TRUE(stub.ReservePower(65535, 10, 0, 0));
    EXPECT_TRUE(stub.ReservePower(2, 0, 0, 0));
    // Totals are 16 bits wide: 65535 + 2 = 65537, which wraps to 1. Releasing 1 brings it back to
    // 0.
    EXPECT_EQ(stub.GetReserved(0), 1);
    EXPECT_TRUE(stub.ReleasePower(1, 10, 0, 0));
    EXPECT_EQ(stub.GetReserved(0), 0);
    EXPECT_EQ(stub.GetReserved(1), 0);
    EXPECT_TRUE(stub.CanReservePower(60000, 60000, 60000, 60000));
    EXPECT_TRUE(stub.SetPowerThreshold(1));
    EXPECT_TRUE(stub.SetLaserLed(true));
    // Repeating the same LED state is still answered with true here, whereas the service client
    // answers false.
    EXPECT_TRUE(stub.SetLaserLed(true));
    EXPECT_TRUE(stub.GetLaserLed());
}

TEST_F(VelmWrapperTest, WithoutTheServiceEveryOperationAnswersFalse) {
    quor::win::clear_trace();
    // A missing service does not make the constructor throw. It leaves a trace, and the object
    // stays usable with each operation below refused.
    VelmWrapper client(0, 0, 1, 0, 1);
    EXPECT_TRUE(quor::win::wait_for_trace("Fail to create OstranLib::Keldrin", 0));
    EXPECT_FALSE(client.SetPowerThreshold(25));
    EXPECT_FALSE(client.ReservePower(100, 0, 0, 0));
    EXPECT_FALSE(client.CanReservePower(100, 0, 0, 0));
    EXPECT_FALSE(client.SetLaserLed(true));
}

TEST_F(VelmWrapperTest, HoldsTheModuleAndItsPowerInTheServiceProcess) {
    ASSERT_EQ(ostran_testing::RegisterService(), S_OK);
    const Location module = FirstModule();
    {
        // The inner block sets the client's lifetime, so that its destruction can be observed
        // before the test ends.
        VelmWrapper client(static_cast<std::uint8_t>(module.card), static_cast<std::uint8_t>(module.link),
                           static_cast<std::uint8_t>(module.unit), static_cast<std::uint8_t>(module.slot), 1);
        EXPECT_EQ(ReserveElsewhere(module), hr(0x80004005));
        EXPECT_TRUE(client.SetPowerThreshold(25));
        EXPECT_TRUE(client.ReservePower(100, 0, 0, 0));
        EXPECT_EQ(client.GetReserved(0), 100);
        EXPECT_TRUE(client.ReleasePower(100, 0, 0, 0));
        EXPECT_EQ(client.GetReserved(0), 0);
        EXPECT_TRUE(client.CanReservePower(100, 0, 0, 0));
        // Asking whether power could be reserved must not reserve it: the total is still 0 after
        // the question about 100.
        EXPECT_EQ(client.GetReserved(0), 0);
        EXPECT_TRUE(client.SetLaserLed(true));
        EXPECT_FALSE(client.SetLaserLed(true));
        EXPECT_TRUE(client.GetLaserLed());
    }
    // The client's end gives the module back.
    EXPECT_EQ(ReserveElsewhere(module), S_OK);
}

TEST_F(VelmWrapperTest, AModuleHeldElsewhereRefusesTheClientWithTheServicesError) {
    ASSERT_EQ(ostran_testing::RegisterService(), S_OK);
    const Location module = FirstModule();
    CComPtr<IModuleReservation> holder;
    ASSERT_EQ(CoCreateInstance(CLSID_ModuleReservation, nullptr, CLSCTX_LOCAL_SERVER, IModuleReservation::iid,
                               reinterpret_cast<void**>(&holder)),
              S_OK);
    ASSERT_EQ(holder->ReserveModule(module.card, module.link, module.unit, module.slot), S_OK);
    try {
        VelmWrapper client(static_cast<std::uint8_t>(module.card), static_cast<std::uint8_t>(module.link),
                           static_cast<std::uint8_t>(module.unit), static_cast<std::uint8_t>(module.slot), 1);
        // ADD_FAILURE rather than FAIL, which would return from the test and skip the checks after
        // the catch.
        ADD_FAILURE() << "a held module was taken";
    } catch (const _com_error& error) {
        EXPECT_EQ(error.Error(), hr(0x80004005));
    }
    // With the holder gone, the only thing that could still block the module is something left
    // behind by the client whose constructor threw.
    holder.Release();
    EXPECT_EQ(ReserveElsewhere(module), S_OK) << "nothing stays held";
}
