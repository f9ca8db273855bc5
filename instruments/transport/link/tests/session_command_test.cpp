/*
 * Checks that a session command takes over the record it is given and frees it just once:
 * releasing answers true with or without a record, and the getter then gives null.
 */
#include "instruments/transport/link/session_command.h"

#include <gtest/gtest.h>

namespace {

TEST(CSessionCommand, ReleaseSessionFreesThePendingRecordOnce) {
    CSessionCommand command;
    EXPECT_TRUE(command.ReleaseSession());  // nothing pending
    auto session = std::make_unique<CommunicationHandle>();
    session->SessionId = 3;
    command.SetSession(std::move(session));
    ASSERT_NE(command.GetSession(), nullptr);
    EXPECT_EQ(command.GetSession()->SessionId, 3);
    EXPECT_TRUE(command.ReleaseSession());
    EXPECT_EQ(command.GetSession(), nullptr);
    EXPECT_TRUE(command.ReleaseSession());  // the sanitizers see a second free
    EXPECT_EQ(command.GetSession(), nullptr);
}

}  // namespace
