/*
 * Carries a client's gets and puts of the service disruption settings to the DbSdtConfigurationRx
 * record. Gets run through ReadValue and puts through WriteValue, which find the record, hold its
 * DbObjectKey and run a small lambda on it. The two list calls use GetAvailable within Frame
 * instead. Times are checked against their range here first, and the record then checks the step.
 */
#include "instruments/transport/layers/physical/sdt/com_sdt_configuration_rx.h"

namespace quor::transport {

namespace {

constexpr const char* kSource = "ComSdtConfigurationRx";

// A negative value reads as a large unsigned one, so it is out of range too.
void CheckRange(const DbDataValidRange<std::uint32_t>& member, LONG value, const char* text) {
    // -1 becomes 4294967295 and fails the upper bound. Both bounds themselves are accepted, so
    // while the range is still [0, 0] only 0 passes.
    const auto microseconds = static_cast<std::uint32_t>(value);
    if (microseconds < member.GetMinimum() || microseconds > member.GetMaximum())
        throw ExceptionInvalidArgumentError(text, kSource, __LINE__);
}

}  // namespace

// Runs a get: Require yields the record for the client's out pointer, and the key is held until
// read has stored the value.
template <class Out, class Read>
HRESULT ComSdtConfigurationRx::ReadValue(Out* out, Read read) {
    return Frame(ISdtConfigurationRx::iid, [&] {
        DbSdtConfigurationRx* configuration = Require(out);
        DbObjectKey key(configuration);
        read(*configuration, out);
    });
}

// Runs a put within Change. The key spans the whole lambda, so a range check and the set after it
// work on the same state; the record's setters take a key of the same record again inside it.
template <class Write>
HRESULT ComSdtConfigurationRx::WriteValue(Write write) {
    return Change(ISdtConfigurationRx::iid, [&] {
        DbSdtConfigurationRx* configuration = RequireDbObjectAs<DbSdtConfigurationRx>();
        DbObjectKey key(configuration);
        write(*configuration);
    });
}

HRESULT ComSdtConfigurationRx::get_ActiveDataPath(BSTR* path) {
    return ReadValue(path, [](DbSdtConfigurationRx& configuration, BSTR* out) {
        layer_com_detail::ToClient(StringContainer(configuration.GetActiveDataPath()), 0, out);
    });
}

HRESULT ComSdtConfigurationRx::put_TestPeriod(LONG microseconds) {
    return WriteValue([&](DbSdtConfigurationRx& configuration) {
        // A value such as 150 may pass this check and still be refused by SetTestPeriod, since it
        // is no multiple of 100.
        CheckRange(configuration.TestPeriod(), microseconds, "Test period out of range");
        configuration.SetTestPeriod(static_cast<std::uint32_t>(microseconds));
    });
}

HRESULT ComSdtConfigurationRx::get_TestPeriod(LONG* microseconds) {
    return ReadValue(microseconds, [](DbSdtConfigurationRx& configuration, LONG* out) {
        *out = static_cast<LONG>(configuration.GetTestPeriod());
    });
}

HRESULT ComSdtConfigurationRx::put_NoDefectTime(LONG microseconds) {
    return WriteValue([&](DbSdtConfigurationRx& configuration) {
        CheckRange(configuration.NoDefectTime(), microseconds, "No defect time out of range");
        configuration.SetNoDefectTime(static_cast<std::uint32_t>(microseconds));
    });
}

HRESULT ComSdtConfigurationRx::get_NoDefectTime(LONG* microseconds) {
    return ReadValue(microseconds, [](DbSdtConfigurationRx& configuration, LONG* out) {
        *out = static_cast<LONG>(configuration.GetNoDefectTime());
    });
}

HRESULT ComSdtConfigurationRx::GetAvailableLayers(ISdtLayerList** layers) {
    return Frame(ISdtConfigurationRx::iid, [&] {
        // The accessor tells the template which member's valid values to list; the triggers are
        // handed out the same way.
        return GetAvailable<ComSdtLayerList>(RequireDbObjectAs<DbSdtConfigurationRx>(), &DbSdtConfigurationRx::Layer,
                                             layers);
    });
}

HRESULT ComSdtConfigurationRx::get_Layer(ESdtLayer* layer) {
    // With no layer selected the client gets 0 cast to the enum; more than one selected makes
    // GetLayer throw.
    return ReadValue(layer, [](DbSdtConfigurationRx& configuration, ESdtLayer* out) {
        *out = static_cast<ESdtLayer>(configuration.GetLayer());
    });
}

HRESULT ComSdtConfigurationRx::put_Layer(ESdtLayer layer) {
    // No check is made here: the record's ValidateElement decides whether the layer is a valid
    // one.
    return WriteValue(
        [&](DbSdtConfigurationRx& configuration) { configuration.SetLayer(static_cast<std::uint16_t>(layer)); });
}

HRESULT ComSdtConfigurationRx::GetAvailableTriggers(ISdtTriggerList** triggers) {
    return Frame(ISdtConfigurationRx::iid, [&] {
        return GetAvailable<ComSdtTriggerList>(RequireDbObjectAs<DbSdtConfigurationRx>(),
                                               &DbSdtConfigurationRx::Trigger, triggers);
    });
}

HRESULT ComSdtConfigurationRx::get_Trigger(ESdtTrigger* trigger) {
    return ReadValue(trigger, [](DbSdtConfigurationRx& configuration, ESdtTrigger* out) {
        *out = static_cast<ESdtTrigger>(configuration.GetTrigger());
    });
}

HRESULT ComSdtConfigurationRx::put_Trigger(ESdtTrigger trigger) {
    return WriteValue(
        [&](DbSdtConfigurationRx& configuration) { configuration.SetTrigger(static_cast<std::uint32_t>(trigger)); });
}

}  // namespace quor::transport
