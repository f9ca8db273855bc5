#pragma once
// What the layer tests ask of a PDH layer as a client does, and how they
// make a second application beside the fixture's.
#include <vector>

#include "instruments/transport/database/db_owner.h"
#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/object_model/com_collection_interfaces.h"
#include "instruments/transport/layers/sonet_sdh/section/section_interfaces.h"
#include "platform/com/com_ptr.h"
#include "instruments/transport/layers/common/tests/layer_start.h"

namespace pdh_testing {

// The receivers' error performance keys: G.826 and M.2100 in service, near and far.
inline const char* const kEpmsKeys[] = {
    "EpmsStatistic[@std='G826Ism'][@end='near']", "EpmsStatistic[@std='G826Ism'][@end='far']",
    "EpmsStatistic[@std='M2100Ism'][@end='near']", "EpmsStatistic[@std='M2100Ism'][@end='far']"};

template <class List>
std::vector<LONG> ValuesOf(List* list) {
    std::vector<LONG> values;
    LONG count = 0;
    if (list) list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
        LONG value = -1;
        list->get_Item(i, &value);
        values.push_back(value);
    }
    return values;
}
template <class Configuration>
std::vector<LONG> Framings(Configuration& configuration) {
    CComPtr<IFramingList> list;
    configuration.GetAvailableFramings(&list.p);
    return ValuesOf(list.p);
}
template <class Injection>
std::vector<LONG> AlarmTypes(Injection& injection) {
    CComPtr<IAlarmTypeList> list;
    injection.GetAvailableAlarmTypes(&list.p);
    return ValuesOf(list.p);
}
template <class Injection>
std::vector<LONG> ErrorTypes(Injection& injection, EErrorGenerationMode mode) {
    CComPtr<IErrorTypeList> list;
    injection.GetAvailableErrorTypes(mode, &list.p);
    return ValuesOf(list.p);
}

// Made through the server's hooks and reserved, its parameters owned by `owner`.
inline void Build(ApfTestApplication& layer, ApfApplication& application, DbOwner& owner) {
    layer_testing::MakeLayer(layer, application, owner);
}
// Left and released as the server does.
inline void Release(ApfTestApplication& layer) {
    layer.Unmount();
    layer.LeaveTestStructure();
    layer.DestroyControllers();
    layer.DestroyComObjects();
    layer.DestroyDbObjects();
}

}  // namespace pdh_testing
