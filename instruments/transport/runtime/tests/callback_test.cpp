/*
 * Checks how a callback table hands out handles and finds handlers again. A handle is a list's tag
 * in the high half plus the entry's index in the low half, and it is what context changes and
 * removal go by. Lookup and invocation go by list and keys instead. Every test builds its own
 * table, so no entries carry over between tests.
 */
#include "instruments/transport/runtime/callback.h"

#include <gtest/gtest.h>

#include "platform/win/debug_output.h"

namespace {

class CallbackTable : public CLinkCallback {};

// Reads the context as an int without a null check, so an entry registered with a null context
// must get one through SetContext before Invoke reaches it.
std::uint8_t answer_context(void* context, std::uint8_t*, std::uint32_t length) {
    return static_cast<std::uint8_t>(*static_cast<int*>(context) + length);
}

}  // namespace

TEST(CCallback, TenEntriesPerListUnderTheirTagsThenNone) {
    CallbackTable table;
    for (std::uint32_t key = 0; key < 10; ++key)
        EXPECT_EQ(table.Register(answer_context, nullptr, 1, key, 0, 0), 0xA55A0000u + key);
    // Indexes 0 to 9 are taken, so an eleventh entry gets 0, the failure value.
    EXPECT_EQ(table.Register(answer_context, nullptr, 1, 10, 0, 0), 0u);
    const std::uint32_t tags[] = {0x5AA50000, 0xC33C0000, 0x3CC30000};
    for (std::uint32_t list = 2; list <= 4; ++list)
        EXPECT_EQ(table.Register(answer_context, nullptr, list, 0, 0, 0), tags[list - 2]);
}

TEST(CCallback, RefusesKeysInUseAndUnknownLists) {
    CallbackTable table;
    ASSERT_NE(table.Register(answer_context, nullptr, 2, 4, 0, 0), 0u);
    EXPECT_EQ(table.Register(answer_context, nullptr, 2, 4, 0, 0), 0u);
    EXPECT_NE(table.Register(answer_context, nullptr, 3, 4, 0, 0), 0u);  // another list
    EXPECT_EQ(table.Register(answer_context, nullptr, 0, 1, 0, 0), 0u);
    EXPECT_EQ(table.Register(answer_context, nullptr, 5, 1, 0, 0), 0u);
}

TEST(CCallback, ContextOnlyForListsOneAndTwo) {
    CallbackTable table;
    int one = 1;
    int two = 2;
    table.Register(answer_context, &one, 1, 7, 0, 0);
    EXPECT_TRUE(table.SetContext(0xA55A0000, &two));
    // The replaced context gives 2 + 3 = 5; the one registered first would have given 4.
    EXPECT_EQ(table.Invoke(1, 7, 0, 0, nullptr, 3), 5);
    EXPECT_TRUE(table.SetContext(0x5AA50009, &two));  // a free entry takes it too
    EXPECT_FALSE(table.SetContext(0xC33C0001, &two));
    EXPECT_FALSE(table.SetContext(0x3CC30000, &two));
    EXPECT_FALSE(table.SetContext(0xA55A000A, &two));
}

TEST(CCallback, UnregisterFreesOneOrEveryEntryAndTheIndexIsReusedFirst) {
    CallbackTable table;
    for (std::uint32_t list = 1; list <= 4; ++list)
        for (std::uint32_t key = 0; key < 10; ++key) table.Register(answer_context, nullptr, list, key, 1, 2);
    ASSERT_EQ(table.CountRegistered(), 40u);
    EXPECT_TRUE(table.Unregister(0xA55A0004));
    EXPECT_EQ(table.GetHandler(1, 4, 1, 2), nullptr);
    // Index 4 is the one free place, and the handle follows the index, not the key 99.
    EXPECT_EQ(table.Register(answer_context, nullptr, 1, 99, 0, 0), 0xA55A0004u);
    EXPECT_FALSE(table.Unregister(0xA55A000A));
    EXPECT_FALSE(table.Unregister(0x12340001));
    // All bits set stands for every entry in all four lists, not for one handle.
    EXPECT_TRUE(table.Unregister(0xFFFFFFFF));
    EXPECT_EQ(table.CountRegistered(), 0u);
}

TEST(CCallback, InvokeFindsByKeysAndTracesAnUnmatchedOne) {
    CallbackTable table;
    int base = 10;
    table.Register(answer_context, &base, 2, 4, 0, 0);
    EXPECT_EQ(table.Invoke(2, 4, 0, 0, nullptr, 1), 11);
    ASSERT_NE(table.FindEntry(2, 4, 0, 0), nullptr);
    EXPECT_EQ(table.FindEntry(2, 4, 0, 0)->context, &base);
    EXPECT_EQ(table.FindEntry(9, 4, 0, 0), nullptr);
    // Emptied first so that the line found below comes from the unmatched Invoke.
    quor::win::clear_trace();
    EXPECT_EQ(table.Invoke(2, 2, 0, 0, nullptr, 1), 0);
    EXPECT_TRUE(quor::win::wait_for_trace("callback.h: no handler to invoke, cannot release buffer", 0));
}
