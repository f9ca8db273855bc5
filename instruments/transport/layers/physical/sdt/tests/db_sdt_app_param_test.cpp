#include "instruments/transport/layers/physical/sdt/db_sdt_app_param.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/layers/physical/sdt/tests/sdt_records.h"

namespace {

DbDataBase& Member(DbSdtAppParam& param, const char* name) { return *param.FindMember(DbDataIdentifier(name)); }

// Its two own members are editable from the start, go first on the wire
// (the members travel in name order) and are emptied with the placement's
// defaults.
TEST(DbSdtAppParam, ItsOwnMembersAreEditableFirstOnTheWireAndResetWithThePlacement) {
    DbSdtAppParam param(DbObjectIdentifier("SdtRx_1", "SdtAppParam"));
    EXPECT_EQ(Member(param, "ActiveTCH").GetState(), ObjectStateEditable);
    EXPECT_EQ(Member(param, "ActiveDataPath").GetState(), ObjectStateEditable);
    EXPECT_EQ(param.GetActiveTCH(), "");
    EXPECT_EQ(param.GetActiveDataPath(), "");

    DbOwner node;  // the tree node that places the receiver
    param.RegisterOwner(&node);
    param.SetActiveTCH("TestCaseHandler");
    param.SetActiveDataPath("/Pirrow/Test[@id='1']/Pattern/");
    param.SetMapping(48);
    EXPECT_EQ(param.GetActiveTCH(), "TestCaseHandler");
    EXPECT_EQ(param.GetActiveDataPath(), "/Pirrow/Test[@id='1']/Pattern/");

    EXPECT_EQ(WireOrder(param),
              (std::vector<std::string>{"ActiveDataPath", "ActiveTCH", "Coupled", "DataPath", "Direction", "LayerName",
                                        "Mapping", "PositionLevel1", "PositionLevel2", "PositionLevel3",
                                        "PositionLevel4", "Reserved", "Standard"}));

    param.SetDefaults();
    EXPECT_EQ(param.GetActiveTCH(), "");
    EXPECT_EQ(param.GetActiveDataPath(), "");
    EXPECT_EQ(param.GetMapping(), 0);
}

}  // namespace
