/*
 * Pins the numbers of the service disruption layers and triggers, and the behaviour of the COM
 * lists that hand them to clients. The first test works on the constant tables alone. The second
 * fills lists from sets and reads them back both by index and through the enumerator.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "instruments/transport/object_model/com_collections.h"
#include "instruments/transport/layers/physical/sdt/sdt_types.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"

namespace {

using quor::transport::ComSdtLayerList;
using quor::transport::ComSdtTriggerList;

TEST(SdtTriggers, EachValueCarriesItsLayerKindAndIndex) {
    // A value is made of layer, kind and index: 0x5100A is layer 5, kind 1, index 10, and 0x102000
    // is layer 0x10, kind 2, index 0.
    const std::pair<ESdtTrigger, LONG> telling[] = {
        {ESdtTriggerLosE, 0x11000},    {ESdtTriggerCv, 0x12000},
        {ESdtTriggerExz, 0x12001},     {ESdtTriggerLosO, 0x21000},
        {ESdtTriggerHopUneq, 0x5100A}, {ESdtTriggerE1Ts16Ais, 0xD1006},
        {ESdtTriggerE4Fas, 0x102000},  {ESdtTriggerPatternBitError, 0x132000},
    };
    for (const auto& [trigger, value] : telling) EXPECT_EQ(trigger, value);
    EXPECT_EQ(std::size(kSdtTriggerRows), 88u);
    std::set<LONG> layers;
    for (const SdtEnumRow& layer : kSdtLayerRows) layers.insert(layer.value);
    std::set<LONG> values;
    for (const SdtEnumRow& row : kSdtTriggerRows) {
        EXPECT_TRUE(layers.contains(row.value >> 16)) << row.name;
        // insert reports false for a value already present, so a duplicate number fails under its
        // row's name.
        EXPECT_TRUE(values.insert(row.value).second) << row.name;
    }
    // The rows do not follow the values here: row 1 holds 2 and row 2 holds 1, so a row's position
    // must not be used as its layer number.
    EXPECT_STREQ(kSdtLayerRows[1].name, "ESdtLayerOptical");
    EXPECT_EQ(kSdtLayerRows[1].value, 2);
    EXPECT_STREQ(kSdtLayerRows[2].name, "ESdtLayerElectrical");
    EXPECT_EQ(kSdtLayerRows[2].value, 1);
}

// Reads a list the way an enumerating client does, one item per call, until Next returns something
// other than S_OK. An empty list gives an empty vector.
template <class List>
std::vector<LONG> Enumerated(List& list) {
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(list.get__NewEnum(&unknown.p), S_OK);
    CComPtr<IEnumVARIANT> items;
    unknown->QueryInterface(IEnumVARIANT::iid, reinterpret_cast<void**>(&items.p));
    std::vector<LONG> values;
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    while (items->Next(1, &item, &fetched) == S_OK) {
        EXPECT_EQ(item.vt, VT_I4);
        values.push_back(item.lVal);
        VariantClear(&item);
    }
    return values;
}

TEST(SdtLists, AreOneBasedInTheirOrderOfAppendingWithoutErrorInformation) {
    CComPtr<ComSdtLayerList> empty;
    ASSERT_EQ(ComSdtLayerList::CreateInstance(&empty.p), S_OK);
    // Starting from -1 shows that the call writes its result, even when that is 0 or the call
    // fails.
    LONG value = -1;
    EXPECT_EQ(empty->get_Count(&value), S_OK);
    EXPECT_EQ(value, 0);
    value = -1;
    EXPECT_EQ(empty->get_Item(1, &value), E_FAIL);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(Enumerated(*empty).empty());

    CComPtr<ComSdtLayerList> layers;
    ASSERT_EQ(ComSdtLayerList::CreateInstance(&layers.p), S_OK);
    layers->AddValues(std::set<USHORT>{ESdtLayerDs3, ESdtLayerDs1});
    // Index 0 is an invalid argument, while an index past the end, 3 of 2, is a plain failure;
    // both set the output to 0.
    const std::pair<LONG, HRESULT> items[] = {{1, S_OK}, {2, S_OK}, {0, E_INVALIDARG}, {3, E_FAIL}};
    const LONG expected[] = {9, 11, 0, 0};
    for (std::size_t i = 0; i < std::size(items); ++i) {
        value = -1;
        EXPECT_EQ(layers->get_Item(items[i].first, &value), items[i].second) << items[i].first;
        EXPECT_EQ(value, expected[i]) << items[i].first;
    }
    EXPECT_EQ(layers->get_Count(nullptr), E_POINTER);

    CComPtr<ComSdtTriggerList> triggers;
    ASSERT_EQ(ComSdtTriggerList::CreateInstance(&triggers.p), S_OK);
    // The set sorts what is written here out of order, so the list, which keeps the order of
    // appending, yields ascending values.
    triggers->AddValues(std::set<ULONG>{0x52001, 0x51000, 0x5100A, 0x52000});
    EXPECT_EQ(Enumerated(*triggers), (std::vector<LONG>{0x51000, 0x5100A, 0x52000, 0x52001}));
}

}  // namespace
