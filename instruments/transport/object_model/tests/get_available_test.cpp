// What every GetAvailable... method answers: a new list collection of the
// member's valid set, ascending, or of its list container, in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/list_container.h"
#include "instruments/transport/object_model/get_available.h"
#include "instruments/transport/object_model/tests/database_fixture.h"
#include "instruments/transport/object_model/tests/error_info_fixture.h"
#include "platform/com/bstr.h"

using namespace quor::com;
using namespace quor::transport;

namespace {

// A layer object with one member of each source kind.
class Layer : public DbObject {
public:
    // The members are built by their initialisers before this body runs, so their addresses are
    // ready to be added. Their types differ, so the loop goes over pointers to the common base.
    Layer() : DbObject(DbObjectIdentifier("E1Tx", "Configuration"), true) {
        for (DbDataBase* member : std::initializer_list<DbDataBase*>{&framing, &slots, &rates, &members})
            AddMember(*member);
    }
    void SetDefaults() override {}

    // An accessor for passing as `&Layer::Framing`. The other members are reached through lambdas,
    // so both forms of selecting a member are covered.
    DbDataValidList<unsigned char>& Framing() { return framing; }

    DbDataValidList<unsigned char> framing{DbDataIdentifier("Framing")};
    DbData<ListContainer<std::uint16_t>> slots{DbDataIdentifier("Slots")};
    DbDataListValidList<std::uint32_t> rates{DbDataIdentifier("Rates")};
    DbData<ListContainer<std::string>> members{DbDataIdentifier("Members")};
};

class GetAvailableTest : public com_testing::DatabaseTest {
protected:
    // `layer_` is already built when this body runs, and the base's TearDown unregisters it before
    // it is destroyed.
    GetAvailableTest() { Register(layer_); }
    Layer layer_;
};

// Reads a numeric collection through its interface. Item counts from 1, so the loop includes
// `count` itself. If get_Count fails without writing, `count` stays -1 and the result is empty.
template <class I>
std::vector<long long> numbers_of(I* list) {
    LONG count = -1;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    std::vector<long long> values;
    for (LONG i = 1; i <= count; ++i) {
        LONG value = 0;
        EXPECT_EQ(list->get_Item(i, &value), S_OK);
        values.push_back(value);
    }
    return values;
}

TEST_F(GetAvailableTest, AValidSetComesAscendingAListContainerInItsOrder) {
    layer_.framing.SetValidValues({3, 1, 2});
    // A raw pointer, unlike the smart pointers below, because the test needs the result of
    // Release: 0 means that GetAvailable handed over exactly one reference.
    IFramingList* framings = nullptr;
    ASSERT_EQ(GetAvailable<ComFramingList>(&layer_, &Layer::Framing, &framings), S_OK);
    EXPECT_EQ(numbers_of(framings), (std::vector<long long>{1, 2, 3}));
    EXPECT_EQ(framings->Release(), 0u) << "the caller held the one reference";

    // The repeated 7 must survive and stay in place, as a list container is not a set. 0xFFFF
    // arrives as 65535 because the 16-bit value is unsigned when it widens to LONG.
    layer_.slots.GetModifiableValue().GetList() = {7, 0xFFFF, 7, 1};
    CComPtr<ILboList> slots;
    // The `-> auto&` makes the lambda return the member itself; plain deduction would return a
    // copy.
    ASSERT_EQ(GetAvailable<ComLboList>(&layer_, [](Layer& l) -> auto& { return l.slots; }, &slots.p), S_OK);
    EXPECT_EQ(numbers_of(slots.p), (std::vector<long long>{7, 65535, 7, 1}));

    // A list member with a valid set offers the set, not what it holds.
    layer_.rates.SetValidValues({0xFFFFFFFFu, 5});
    layer_.rates.AddValidElement(5);
    CComPtr<IPatternList> rates;
    ASSERT_EQ(GetAvailable<ComPatternList>(&layer_, [](Layer& l) -> auto& { return l.rates; }, &rates.p), S_OK);
    // The order is that of the unsigned values, 5 before 4294967295. The second doesn't fit a
    // signed LONG and shows as -1, so the list looks descending to the client.
    EXPECT_EQ(numbers_of(rates.p), (std::vector<long long>{5, -1}));

    layer_.members.GetModifiableValue().GetList() = {"STS-1 #2", "\xB5", "STS-1 #1"};
    CComPtr<IVcgMemberList> names;
    ASSERT_EQ(GetAvailable<ComVcgMemberList>(&layer_, [](Layer& l) -> auto& { return l.members; }, &names.p), S_OK);
    LONG count = 0;
    ASSERT_EQ(names->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);
    BSTR text = nullptr;
    // Index 2 is the second text, whose single byte 0xB5 must arrive as U+00B5. The BSTR belongs
    // to the caller and is freed below.
    ASSERT_EQ(names->get_Item(2, &text), S_OK);
    EXPECT_EQ(bstr_view(text), u"\u00B5");
    SysFreeString(text);
}

TEST_F(GetAvailableTest, TheListIsACopyThatLaterChangesDoNotReach) {
    layer_.framing.SetValidValues({4});
    CComPtr<IFramingList> before;
    ASSERT_EQ(GetAvailable<ComFramingList>(&layer_, &Layer::Framing, &before.p), S_OK);
    // Replaces the valid set after the collection was made, which must go on answering the single
    // 4.
    layer_.framing.SetValidValues({5, 6});
    EXPECT_EQ(numbers_of(before.p), (std::vector<long long>{4}));
}

TEST_F(GetAvailableTest, ANullOutPointerOrObjectIsAnInvalidPointer) {
    auto call = [](Layer* layer, IFramingList** out) { return GetAvailable<ComFramingList>(layer, &Layer::Framing, out); };
    // The object is valid here and only the out-pointer is null. RunComMethod supplies the ProgID
    // that comes back as the error's source.
    EXPECT_EQ(RunComMethod(GUID_NULL, "Quor.Pirrow.ComE1ConfigurationTx.1", IFramingList::iid,
                           [&] { return call(&layer_, nullptr); }),
              E_POINTER);
    const com_testing::Reported reported = com_testing::thread_error();
    EXPECT_EQ(reported.description, u"Invalid pointer");
    EXPECT_EQ(reported.source, u"Quor.Pirrow.ComE1ConfigurationTx.1");
    // Non-null, so the missing object is the only reason for this call to fail.
    IFramingList* list = reinterpret_cast<IFramingList*>(0x1);
    EXPECT_EQ(RunComMethod(GUID_NULL, nullptr, GUID_NULL, [&] { return call(nullptr, &list); }), E_POINTER);
}

}  // namespace
