#pragma once
// A database manager over the local platform (messages built and dropped),
// with the objects a test registers taken off it again at the end.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/transport/database/db_manager.h"
#include "instruments/transport/database/db_platform_specific.h"

namespace quor::transport::com_testing {

class DatabaseTest : public ::testing::Test {
protected:
    // Before the derived test's objects go.
    void TearDown() override {
        for (DbObject* object : registered_) manager_.Unregister(object);
        manager_.Stop();
    }
    template <class Object>
    Object& Register(Object& object) {
        EXPECT_TRUE(manager_.Register(&object, false));
        registered_.push_back(&object);
        return object;
    }

    DbPlatformSpecific platform_;
    DbManager manager_{&platform_};

private:
    std::vector<DbObject*> registered_;
};

}  // namespace quor::transport::com_testing
