#pragma once
// A pattern application run through the server's hooks, its parent layers
// placed as the test structure places them: the parent first, then the
// join.
#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "instruments/transport/layers/pdh/common/tests/pdh_com_fixture.h"
#include "instruments/transport/layers/physical/pattern/pattern_interfaces.h"
#include "platform/com/ccombstr.h"
#include "platform/com/ccomvariant.h"

template <class Host>
class PatternTest : public PdhComTest<Host> {
protected:
    using V = std::vector<LONG>;
    using PdhComTest<Host>::host;
    using PdhComTest<Host>::handler;

    // Torn down while its parents still stand.
    ~PatternTest() override { this->TearDownHost(); }
    // A parent layer placed with `mapping`, living as long as the test.
    PdhChild& Parent(std::uint8_t mapping) {
        return parents_.emplace_back(this->application, this->owner, mapping);
    }
    // Left, given `parent`, joined again.
    void Place(ApfTestApplication& parent) {
        host.LeaveTestStructure();
        host.SetParentApplication(&parent);
        host.JoinTestStructure(&handler);
    }
    void SetRunning(bool running) {
        this->TestInjection().RunningStatus().Set(running);
        this->TestInjection().Notify(nullptr, 0x02);
    }
    template <class Configuration>
    static V Patterns(Configuration& configuration) {
        CComPtr<IPatternList> list;
        EXPECT_EQ(configuration.GetAvailablePatterns(&list.p), S_OK);
        return PdhComTest<Host>::Values(list.p);
    }
    template <class Configuration>
    static LONG Pattern(Configuration& configuration) {
        EPattern pattern{};
        EXPECT_EQ(configuration.get_Pattern(&pattern), S_OK);
        return pattern;
    }
    // The bound the object answers for a member, as a long.
    static std::pair<VARTYPE, LONG> Bound(IBaseObject& object, const char* member, bool maximum) {
        CComVariant value;
        CComBSTR name(quor::com::to_utf16(member).c_str());
        const HRESULT answer =
            maximum ? object.GetMemberMaxValue(name, &value) : object.GetMemberMinValue(name, &value);
        return {SUCCEEDED(answer) ? value.vt : static_cast<VARTYPE>(VT_ERROR), value.lVal};
    }

private:
    std::list<PdhChild> parents_;
};

// Every pattern from `first` to `last`, but those left out.
inline std::vector<LONG> PatternsFrom(LONG first, LONG last, std::vector<LONG> without = {}) {
    std::vector<LONG> patterns;
    for (LONG p = first; p <= last; ++p)
        if (std::find(without.begin(), without.end(), p) == without.end()) patterns.push_back(p);
    return patterns;
}
