/*
 * Runs the record's controller without a layer or COM objects, against a small configuration whose
 * values the tests set. Most of it reads the counters' states back as a mask and compares that
 * with the one expected for a kind, standard, end and value. The rest counts what an evaluation
 * causes: requests to the configuration's owner, and notifications to the record's watchers when
 * the record is reset. Attaching the handler triggers the first evaluation, so the inputs have to
 * be set before it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "instruments/transport/test_case/state/tests/controller_fixture.h"
#include "instruments/transport/test_case/state/tests/state_codes.h"
#include "instruments/transport/layers/common/layer_record.h"
#include "instruments/transport/layers/epms/db_epms_statistic_rx.h"
#include "instruments/transport/layers/epms/sctrl_epms_statistic_rx.h"

namespace {

using namespace state_codes;

// The names and types must match what the controller looks up and casts to without a check.
constexpr LayerMember kConfigurationRows[] = {Plain<std::uint8_t>("Framing"), Plain<bool>("ReceiveLiveStatus")};

class LayerConfiguration : public LayerRecord<DbObject> {
public:
    explicit LayerConfiguration(const char* layer = "E1OhRx", bool local = true)
        : LayerRecord(kConfigurationRows, DbObjectIdentifier(layer, "Configuration"), local) {}
};

// One record of a receive layer with its controller, attached to the test.
class EpmsControllerTest : public ControllerTest {
protected:
    EpmsControllerTest() { Own(configuration); }
    // The configuration belongs to this class and dies before the application in the base, so the
    // manager must let go of it here.
    ~EpmsControllerTest() override { application.manager.Unregister(&configuration); }

    // The counters that are pending, as a member mask.
    std::uint32_t Applicable(int kind, int standard, int end, unsigned value, std::uint32_t second = 0) {
        // One value serves both rules: 2 sets Framing to 2 and the live status to true, and the
        // kind decides which of them is read.
        static_cast<DbData<std::uint8_t>&>(*configuration.FindMember(DbDataIdentifier("Framing"))).Set(value);
        static_cast<DbData<bool>&>(*configuration.FindMember(DbDataIdentifier("ReceiveLiveStatus"))).Set(value != 0);
        DbEpmsStatisticRx record(DbObjectIdentifier("E1OhRx", "EpmsStatistic"));
        Registered registered(*this, record);
        // Declared after the record and its registration, and so destroyed before them; its
        // destructor still finds what it refers to.
        SCtrlEpmsStatisticRx controller(record, &configuration, parameters, standard, end, kind, second);
        controller.AttachApplication(&handler);
        // Kept for the tests of support, since the record is gone when this returns.
        state = record.GetState();
        std::uint32_t mask = 0;
        for (int bit = 0; bit < 13; ++bit) {
            const std::uint32_t member = record.Members().At(static_cast<std::size_t>(bit)).GetState();
            // A counter is either pending or unapplicable, unless the record itself is unsupported
            // with state 0; then its members' states are left open.
            EXPECT_TRUE(member == PE || member == NA || state == 0) << bit;
            if (member == PE) mask |= 1u << bit;
        }
        return mask;
    }

    LayerConfiguration configuration;
    std::uint32_t state = 0;
};

struct CoverageCase {
    int kind, standard, end;
    unsigned value;
    std::uint32_t mask;
    const char* what;
};

TEST_F(EpmsControllerTest, TheLayersRuleCutsTheStandardsCounters) {
    constexpr int kMs = 1, kLp = 4, kE3 = 6, kDs3 = 7, kE1 = 9, kDs1 = 10, kPattern = 11;
    // Bit n of a mask is member n, so the reduced set 0x00A4 is members 2, 5 and 7. A standard's
    // own mask cuts it further: M2100 lacks bit 7, which leaves 0x0024. For a standard outside the
    // kind or a kind past the table, the expected mask is 0.
    const CoverageCase cases[] = {
        {kMs, 5, 0, 0, 0x03EF, "MS G829 near: full"},
        {kMs, 9, 1, 0, 0x0126, "MS M2101 far: full"},
        {kLp, 3, 0, 0, 0x0FEF, "LP G828: Sep and Sepi"},
        {kE1, 1, 0, 0, 0x00A4, "E1 unframed near: Ses, Uas, Sesr"},
        {kE1, 7, 0, 0, 0x0024, "E1 unframed M2100: Ses, Uas"},
        {kE1, 1, 1, 1, 0x00A4, "E1 PCM30 far: reduced"},
        {kE1, 1, 1, 2, 0x03EF, "E1 PCM30 CRC-4 far: full"},
        {kE1, 1, 0, 5, 0, "E1 framing past the table"},
        {kDs3, 1, 1, 0, 0, "DS3 unframed far: none"},
        {kDs3, 1, 1, 1, 0x00A4, "DS3 M13 far: reduced"},
        {kDs3, 1, 1, 2, 0x03EF, "DS3 C-bit far: full"},
        {kDs1, 7, 1, 2, 0x0024, "DS1 ESF far: reduced"},
        {kE3, 1, 1, 0, 0, "E3 unframed far: none"},
        {kPattern, 0, 0, 1, 0, "pattern live: none"},
        {kPattern, 0, 0, 0, 0x10EF, "pattern not live: G821 near"},
        {kMs, 1, 0, 0, 0, "a standard the kind has not"},
        {12, 5, 0, 0, 0, "no such kind"},
    };
    for (const CoverageCase& c : cases) EXPECT_EQ(Applicable(c.kind, c.standard, c.end, c.value), c.mask) << c.what;
}

TEST_F(EpmsControllerTest, ASecondReceiverIsSupportedOnlyInDualReceiveMode) {
    constexpr int kE1 = 9;
    for (std::uint8_t mode : {0, 1, 2}) {
        TestParameters().SetTestMode(mode);
        // Called for the state it leaves behind; the mask does not matter here. The mode is set
        // first because the controller evaluates as it is attached.
        Applicable(kE1, 1, 0, 2, 1);
        EXPECT_EQ(state == 0, mode != 2) << int(mode);
        Applicable(kE1, 1, 0, 2, 0);
        EXPECT_NE(state, 0u) << "the first receiver in mode " << int(mode);
    }
}

// The configuration's owner is elsewhere and nothing answers: each
// evaluation asks for the value once, and the refresh that tells the
// configuration's watchers does not evaluate again.
TEST_F(EpmsControllerTest, AConfigurationOwnedElsewhereIsAskedForOncePerEvaluation) {
    constexpr int kE3 = 6;
    // Nobody will answer, so a request must not hold up the test.
    application.manager.SetAnswerWait(0);
    LayerConfiguration remote("E3OhRx", false);
    Registered watched(*this, remote);
    std::string key;
    for (char c : remote.GetIdentifier().GetFullName()) {
        char hex[4];
        // E becomes "45 " with its blank; two digits, the blank and the terminator fill the four
        // bytes. Without the cast a byte such as A7 could be negative and print as FFFFFFA7, cut
        // off by the buffer.
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
        key += hex;
    }
    const auto requests = [&] {
        int count = 0;
        // Take empties the list, so each call counts from the one before. The search at position 0
        // is a test for the prefix.
        for (const std::string& message : application.platform.Take()) count += message.rfind("C9 " + key, 0) == 0;
        return count;
    };
    DbEpmsStatisticRx record(DbObjectIdentifier("E3OhRx", "EpmsStatistic"));
    Registered registered(*this, record);
    SCtrlEpmsStatisticRx controller(record, &remote, parameters, 1, 1, kE3, 0);
    controller.AttachApplication(&handler);
    EXPECT_EQ(requests(), 1);
    // Type 2 is what the controller registered for, so this reaches its Update. If the refresh
    // inside were evaluated as well, the count would be more than 1.
    remote.Notify(nullptr, 0x02);
    EXPECT_EQ(requests(), 1) << "the configuration's change, evaluated once";
}

// The record's watchers, counted.
struct Watcher : Observer {
    void Update(Subject*, Argument*) override { ++told; }
    int told = 0;
};

// A mount's reset of the module's copy: one already at its defaults is left
// alone and tells nobody; a count or a validity from the module is reset,
// told once, and the states follow.
TEST_F(EpmsControllerTest, AResetTellsItsWatchersOnlyWhenItChangesTheCopy) {
    constexpr int kHp = 2, kG828 = 3;
    DbEpmsStatisticRx record(DbObjectIdentifier("SdhHpRx", "EpmsStatistic"));
    Registered registered(*this, record);
    // This kind reads no configuration, so null will do; for a kind that reads one, null would
    // leave no counter pending.
    SCtrlEpmsStatisticRx controller(record, nullptr, parameters, kG828, 0, kHp, 0);
    controller.AttachApplication(&handler);
    Watcher watcher;
    // Registered after the first evaluation, whose notifications are not to be counted.
    record.Register(&watcher, 0x02);
    auto& ec = static_cast<DbData<std::uint64_t>&>(record.Members().At(0));
    auto& valid = static_cast<DbData<bool>&>(*record.FindMember(DbDataIdentifier("ValidityFlag")));
    const auto reset_told = [&] {
        // Set to zero before the reset, so that the count covers this reset alone and not the
        // change that prepared it.
        watcher.told = 0;
        controller.ResetDbObjects();
        EXPECT_EQ(record.GetState(), PE);
        EXPECT_EQ(record.Members().At(0).GetState(), PE);
        EXPECT_EQ(ec.GetValue(), 0u);
        EXPECT_FALSE(record.IsValid());
        return watcher.told;
    };
    EXPECT_EQ(reset_told(), 0) << "already at its defaults";
    ec.Set(7);
    EXPECT_EQ(reset_told(), 1) << "a count from the module";
    static_cast<DbData<double>&>(record.Members().At(6)).Set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(reset_told(), 1) << "a ratio that is no number";
    valid.Set(true);
    // The controller hears of the new validity through this call, and the state moves from pending
    // to read-only.
    record.Notify(nullptr, 0x0F);
    EXPECT_EQ(record.GetState(), RO);
    EXPECT_EQ(reset_told(), 1) << "valid results";
    // Shows that the resets before it took away the count, the NaN and the validity; any of them
    // left over would be told again.
    EXPECT_EQ(reset_told(), 0) << "reset again";
    // The watcher is destroyed before the record, which must not keep a pointer to it.
    record.Unregister(&watcher);
}

}  // namespace
