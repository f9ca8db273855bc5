#pragma once
// A described statistics record: its alarm and error rows are its alarm
// and error maps.
#include "instruments/transport/database/db_base_statistic.h"
#include "instruments/transport/layers/common/layer_record.h"

class LayerStatistic : public LayerRecord<DbBaseStatistic> {
public:
    LayerStatistic(std::span<const LayerMember> rows, const DbObjectIdentifier& identifier)
        : LayerRecord(rows, identifier, false), alarms_(Typed<AlarmContainer>(LayerMap::Alarm)),
          errors_(Typed<ErrorContainer>(LayerMap::Error)) {}

    const Alarms& GetAlarms() const override { return alarms_; }
    const Errors& GetErrors() const override { return errors_; }

    // Current from the owner; the key's low byte names the alarm, error or
    // overhead byte, and a key naming none is refused ("Invalid value")
    // without an entry.
    DbData<AlarmContainer>& GetAlarm(std::uint32_t type) { return Current<AlarmContainer>(LayerMap::Alarm, type); }
    DbData<ErrorContainer>& GetError(std::uint32_t type) { return Current<ErrorContainer>(LayerMap::Error, type); }
    std::uint8_t GetOhByte(std::uint32_t type) { return Current<std::uint8_t>(LayerMap::Overhead, type).GetValue(); }

protected:
    bool MembersAtDefaults() const override { return Members().AtDefaults(); }

private:
    template <class Value>
    DbData<Value>& Current(LayerMap map, std::uint32_t key) {
        RequestUpdateFromOwner();
        return Members().Keyed<DbData<Value>>(map, static_cast<int>(key & 0xFF), GetIdentifier().GetName().c_str());
    }
    template <class Container>
    std::map<std::uint32_t, DbData<Container>*> Typed(LayerMap map) const {
        std::map<std::uint32_t, DbData<Container>*> typed;
        for (const auto& [key, member] : Members().Keyed(map))
            typed.emplace(static_cast<std::uint32_t>(key), static_cast<DbData<Container>*>(member));
        return typed;
    }

    Alarms alarms_;
    Errors errors_;
};
