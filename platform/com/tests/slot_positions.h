#pragma once
// Where the members of an interface sit in its vtable, checked as a table of
// (member, slot read from the member pointer, slot its callers use).
#include "platform/com/dispatch.h"

#include <gtest/gtest.h>

namespace quor::com::testing {

struct Position {
    const char* member;
    int slot;
    int expected;
};

template <class Fn>
int SlotOf(Fn fn) {
    return detail::vtable_slot(fn);
}

template <std::size_t N>
void ExpectPositions(const Position (&positions)[N]) {
    for (const Position& p : positions) EXPECT_EQ(p.slot, p.expected) << p.member;
}

}  // namespace quor::com::testing
