// Every PDH layer's interfaces travel to a client in another process, as
// every other layer's do, each over the base it derives from (which is also
// what the server's type library names as that base); its events interface
// travels beside it.
#include <gtest/gtest.h>

#include <string>

#include "instruments/transport/layers/pdh/ds1/ds1_interfaces.h"
#include "instruments/transport/layers/pdh/ds3/ds3_interfaces.h"
#include "instruments/transport/layers/pdh/e1/e1_interfaces.h"
#include "instruments/transport/layers/pdh/e2/e2_interfaces.h"
#include "instruments/transport/layers/pdh/e3/e3_interfaces.h"
#include "instruments/transport/layers/pdh/e4/e4_interfaces.h"
#include "platform/com/marshal_table.h"

namespace {

template <class I>
void ExpectTravelsOverItsBase() {
    SCOPED_TRACE(std::string(I::interface_name));
    EXPECT_NE(quor::com::proxy_layout(I::iid), nullptr);
    const quor::com::MarshalledInterface* known = quor::com::find_marshalled_interface(I::iid);
    ASSERT_NE(known, nullptr);
    ASSERT_NE(known->base, nullptr);
    EXPECT_EQ(known->base->iid, I::base::iid);
    EXPECT_NE(quor::com::find_marshalled_interface(I::events_type::iid), nullptr);
}

template <class... Is>
void ExpectEachTravelsOverItsBase() {
    (ExpectTravelsOverItsBase<Is>(), ...);
}

TEST(PdhInterfaces, EachTravelsOverItsBaseWithItsEvents) {
    ExpectEachTravelsOverItsBase<IE1ConfigurationTx, IE1Injection, IE1ConfigurationRx, IE1StatisticRx,
                                 IE2ConfigurationTx, IE2Injection, IE2ConfigurationRx, IE2StatisticRx,
                                 IE3ConfigurationTx, IE3Injection, IE3ConfigurationRx, IE3StatisticRx,
                                 IE4ConfigurationTx, IE4Injection, IE4ConfigurationRx, IE4StatisticRx,
                                 IDs1ConfigurationTx, IDs1Injection, IDs1ConfigurationRx, IDs1StatisticRx,
                                 IDs3ConfigurationTx, IDs3Injection, IDs3ConfigurationRx, IDs3StatisticRx>();
}

}  // namespace
