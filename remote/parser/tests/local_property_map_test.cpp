/*
 * Checks the map of local properties on a small chain, 1 above 11 above 111, built anew for each
 * fixture test. A value set on one property spreads to those below it, a reset gives each its own
 * defined value, and the root lookup climbs through the parents, where parent 0 marks a root. The
 * helpers turn map entries into plain numbers and thrown COM errors into HRESULTs. The last test
 * ties parents into loops.
 */
#include "remote/parser/local_property_map.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/com/com_error.h"
#include "remote/parser/executive_messages.h"

namespace quor::remote {
namespace {

const quor::com::ModuleResources kPropertyMapMessages = ExecutiveMessageResources();

// A VT_I4 value that lives to the end of the full expression.
const VARIANT* I4(LONG value, CComVariant&& holder = CComVariant()) {
    // The holder is a default argument and so belongs to the caller's expression; a local variable
    // would already be gone on return.
    holder = CComVariant(value);
    return &holder;
}

LONG ValueOf(const CKvLocalPropertyMap& map, WORD id) {
    CComVariant value;
    map.GetValue(&value, id);
    EXPECT_EQ(value.vt, VT_I4);
    return value.lVal;
}

// Gives S_OK when nothing is thrown and then leaves the description alone. Exceptions of other
// types pass through and fail the test.
HRESULT ErrorOf(const std::function<void()>& call, std::string* description = nullptr) {
    try {
        call();
    } catch (const _com_error& error) {
        if (description) *description = quor::com::to_utf8(quor::com::bstr_view(static_cast<BSTR>(error.Description())));
        return error.Error();
    }
    return S_OK;
}

class LocalPropertyMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        map_.Define(1, I4(10), 0);
        map_.Define(11, I4(20), 1);
        map_.Define(111, I4(30), 11);
    }
    CKvLocalPropertyMap map_;
};

TEST_F(LocalPropertyMapTest, SettingAPropertySetsItsDescendants) {
    map_.SetValue(11, I4(5));
    EXPECT_EQ(ValueOf(map_, 1), 10);
    EXPECT_EQ(ValueOf(map_, 11), 5);
    EXPECT_EQ(ValueOf(map_, 111), 5);
    map_.SetValue(1, I4(7));
    EXPECT_EQ(ValueOf(map_, 1), 7);
    EXPECT_EQ(ValueOf(map_, 111), 7);
    EXPECT_EQ(map_.GetRootId(111), 1);
    EXPECT_EQ(map_.GetRootId(1), 1);
}

TEST_F(LocalPropertyMapTest, ResetGivesEachItsOwnResetValue) {
    map_.SetValue(1, I4(7));
    map_.SetValue(99, I4(8));
    EXPECT_EQ(ValueOf(map_, 99), 8) << "an undefined id is made";
    map_.ResetAll();
    EXPECT_EQ(ValueOf(map_, 1), 10);
    EXPECT_EQ(ValueOf(map_, 11), 20);
    EXPECT_EQ(ValueOf(map_, 111), 30);
    CComVariant empty;
    map_.GetValue(&empty, 99);
    // The entry made by SetValue survives the reset but has no reset value, so it reads as empty
    // and doesn't throw.
    EXPECT_EQ(empty.vt, VT_EMPTY);
}

TEST_F(LocalPropertyMapTest, MissingIdsAndRedefinitions) {
    std::string description;
    EXPECT_EQ(ErrorOf([&] { ValueOf(map_, 5); }, &description), KV_E_LOCAL_PROPERTY_NOT_FOUND);
    EXPECT_EQ(description, "The local property with the ID 5 is not found.");
    // Defining a property under a missing parent is accepted; the gap shows only when the climb to
    // the root reaches 22.
    map_.Define(222, I4(1), 22);
    EXPECT_EQ(ErrorOf([&] { map_.GetRootId(222); }, &description), KV_E_LOCAL_PROPERTY_NOT_FOUND);
    EXPECT_EQ(description, "The local property with the ID 22 is not found.") << "names the missing parent";
    const size_t count = map_.GetCount();
    // The id 0 is not taken, as it stands for "no parent".
    map_.Define(0, I4(1), 0);
    EXPECT_EQ(map_.GetCount(), count);
    map_.Define(1, I4(40), 0);
    EXPECT_EQ(ValueOf(map_, 1), 40) << "a second definition replaces the first";
}

// A file may declare parents that loop; every operation still ends.
TEST(LocalPropertyLoops, SetValueAndGetRootIdEnd) {
    CKvLocalPropertyMap map;
    map.Define(1, I4(1), 2);
    map.Define(2, I4(2), 1);
    map.Define(3, I4(3), 3);
    // Setting 1 reaches its child 2, whose child is 1 again; the spreading has to stop there.
    map.SetValue(1, I4(9));
    EXPECT_EQ(ValueOf(map, 2), 9);
    EXPECT_EQ(ErrorOf([&] { map.GetRootId(1); }), KV_E_LOCAL_PROPERTY_NOT_FOUND);
    EXPECT_EQ(ErrorOf([&] { map.GetRootId(3); }), KV_E_LOCAL_PROPERTY_NOT_FOUND);
}

}  // namespace
}  // namespace quor::remote
