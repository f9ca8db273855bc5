/*
 * Holds the test state as one byte, stored as given and read back through ReadMember.
 */
#include "instruments/transport/test_case/db_test_state.h"

#include "instruments/transport/database/db_member_access.h"

DbTestState::DbTestState(const DbObjectIdentifier& identifier) : DbObject(identifier, true) {
    AddMember(test_state_);
    // The bound is inclusive; a state numbered after it becomes valid only if the bound moves.
    for (unsigned char state = TestStateNotMounted; state <= TestStateSMChangingActivePath; ++state)
        test_state_.AddValidValue(state);
    test_state_.Set(TestStateNotMounted);
}

void DbTestState::SetTestState(unsigned char state) {
    test_state_.Set(state);
    AutoUpdate();
}

unsigned char DbTestState::GetTestState() { return ReadMember(*this, test_state_); }
