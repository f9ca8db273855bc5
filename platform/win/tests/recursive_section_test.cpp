#include "platform/win/recursive_section.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

using quor::win::RecursiveSection;

// Held twice through the standard locks, the section keeps another thread
// out until the outer hold ends.
TEST(RecursiveSectionTest, TheStandardLocksHoldItRecursivelyAgainstOtherThreads) {
    RecursiveSection section;
    const auto other_takes = [&] {
        bool taken = false;
        std::thread([&] {
            std::unique_lock hold(section, std::try_to_lock);
            taken = hold.owns_lock();
        }).join();
        return taken;
    };
    {
        std::lock_guard outer(section);
        {
            std::unique_lock inner(section, std::try_to_lock);
            EXPECT_TRUE(inner.owns_lock()) << "the holder enters again";
        }
        EXPECT_FALSE(other_takes()) << "still held by the outer lock";
    }
    EXPECT_TRUE(other_takes());
}

}  // namespace
