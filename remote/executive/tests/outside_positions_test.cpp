// The executive calls an instrument server's interfaces by position: each
// member must sit where a conforming server has it.
#include <gtest/gtest.h>

#include "outside/drummel/drummel_lib.h"
#include "outside/tavrick/instrument.h"
#include "platform/com/tests/slot_positions.h"

using namespace quor::com::testing;

namespace {

using DrummelLib::IKvRemoteServer;
using DrummelLib::IKvScpiModel;

}  // namespace

// A COM call through a vtable goes by position, so a member added, dropped or moved in an
// interface header still compiles, but every call at or past that point lands on a different
// function. Positions count from zero and IUnknown's three methods fill 0 to 2, which is why an
// interface's own first member is expected at 3.
TEST(InstrumentServerPositions, NamedMembersSitWhereTheyAreCalled) {
    // IKvRemoteServer jumps from 5 to 10: the four positions between are not named here, yet
    // SelfTest reaches 10 only if all four are still declared. In IKvScpiModel the second register
    // repeats the first one's order eight positions later, for example get_Condition1 at 6 and
    // get_Condition2 at 14.
    const Position positions[] = {
        {"IInstrument::get_State", SlotOf(&Tavrick::IInstrument::get_State), 3},
        {"IKvRemoteServer::get_CommandTreeFile", SlotOf(&IKvRemoteServer::get_CommandTreeFile), 3},
        {"IKvRemoteServer::get_Identification", SlotOf(&IKvRemoteServer::get_Identification), 4},
        {"IKvRemoteServer::get_Options", SlotOf(&IKvRemoteServer::get_Options), 5},
        {"IKvRemoteServer::SelfTest", SlotOf(&IKvRemoteServer::SelfTest), 10},
        {"IKvRemoteServer::Reset", SlotOf(&IKvRemoteServer::Reset), 11},
        {"IKvRemoteServer::PopPendingError", SlotOf(&IKvRemoteServer::PopPendingError), 12},
        {"IKvScpiModel::Reset", SlotOf(&IKvScpiModel::Reset), 3},
        {"IKvScpiModel::Clear", SlotOf(&IKvScpiModel::Clear), 4},
        {"IKvScpiModel::ClearEnables", SlotOf(&IKvScpiModel::ClearEnables), 5},
        {"IKvScpiModel::get_Condition1", SlotOf(&IKvScpiModel::get_Condition1), 6},
        {"IKvScpiModel::ReadEvent1", SlotOf(&IKvScpiModel::ReadEvent1), 7},
        {"IKvScpiModel::get_Enable1", SlotOf(&IKvScpiModel::get_Enable1), 8},
        {"IKvScpiModel::put_Enable1", SlotOf(&IKvScpiModel::put_Enable1), 9},
        {"IKvScpiModel::get_PositiveTransition1", SlotOf(&IKvScpiModel::get_PositiveTransition1), 10},
        {"IKvScpiModel::put_PositiveTransition1", SlotOf(&IKvScpiModel::put_PositiveTransition1), 11},
        {"IKvScpiModel::get_NegativeTransition1", SlotOf(&IKvScpiModel::get_NegativeTransition1), 12},
        {"IKvScpiModel::put_NegativeTransition1", SlotOf(&IKvScpiModel::put_NegativeTransition1), 13},
        {"IKvScpiModel::get_Condition2", SlotOf(&IKvScpiModel::get_Condition2), 14},
        {"IKvScpiModel::ReadEvent2", SlotOf(&IKvScpiModel::ReadEvent2), 15},
        {"IKvScpiModel::get_Enable2", SlotOf(&IKvScpiModel::get_Enable2), 16},
        {"IKvScpiModel::put_Enable2", SlotOf(&IKvScpiModel::put_Enable2), 17},
        {"IKvScpiModel::get_PositiveTransition2", SlotOf(&IKvScpiModel::get_PositiveTransition2), 18},
        {"IKvScpiModel::put_PositiveTransition2", SlotOf(&IKvScpiModel::put_PositiveTransition2), 19},
        {"IKvScpiModel::get_NegativeTransition2", SlotOf(&IKvScpiModel::get_NegativeTransition2), 20},
        {"IKvScpiModel::put_NegativeTransition2", SlotOf(&IKvScpiModel::put_NegativeTransition2), 21},
    };
    // The expected numbers are literals, not derived from the headers, so a reordered header shows
    // up as a mismatch instead of moving both sides together.
    ExpectPositions(positions);
}
