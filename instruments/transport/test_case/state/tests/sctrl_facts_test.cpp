#include "instruments/transport/test_case/state/sctrl_facts.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "instruments/transport/test_case/state/sctrl_app_injection.h"
#include "instruments/transport/test_case/state/sctrl_base_path_injection.h"

namespace {

// Whether a declaration of `count` facts on `used` bits builds.
template <std::uint32_t Used, unsigned Count>
concept Declarable = requires { typename std::integral_constant<std::uint32_t, SCtrlFacts::Of(Used).Declare(Count).Used()>; };
// Whether two sources of facts may be tested together.
template <std::uint32_t A, std::uint32_t B>
concept Combinable = requires { typename std::integral_constant<std::uint32_t, SCtrlFacts::Of(A).With(SCtrlFacts::Of(B)).Used()>; };

// A layer on path injection takes the bits above the path's own fact, and a
// layer on plain injection the bit the path's fact has: the declarations,
// not the layers, keep them apart.
TEST(SCtrlFactsTest, FactsAreGivenAboveTheBaseAndCollisionsOrAWideWordDoNotBuild) {
    constexpr SCtrlFacts path = SCtrlBasePathInjection::kFacts;
    constexpr SCtrlFacts onPath = path.Declare(3);
    static_assert((path.Own() & SCtrlAppInjection::kFacts.Used()) == 0);
    static_assert((onPath.Own() & path.Used()) == 0);
    static_assert(onPath[0] == path[0] << 1 && onPath[2] == path[0] << 3);
    static_assert(SCtrlAppInjection::kFacts.Declare(1)[0] == path[0]);
    EXPECT_EQ(onPath.Used(), (path[0] << 4) - 1);

    static_assert(Declarable<0xFFFF, 16>);
    static_assert(!Declarable<0xFFFF, 17>, "more than 32 bits");
    static_assert(!Declarable<0x80000000u, 1>, "nothing above the top bit");
    static_assert(Combinable<0x0F, 0xF0>);
    static_assert(!Combinable<0x0F, 0x18>, "a shared bit");
    // A family's facts and a base's, tested together, are declared on both.
    constexpr SCtrlFacts both = SCtrlFacts::Of(0x3).With(SCtrlFacts::Of(0x30)).Declare(2);
    EXPECT_EQ(both[0], 0x40u);
    EXPECT_EQ(both[1], 0x80u);
}

}  // namespace
