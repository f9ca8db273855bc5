#pragma once
// Where and how a test application sits in the test: coupled with its twin,
// reserved, its position in the layer hierarchy, mapping, standard, layer
// name, data path and direction. The test tree writes it; the application
// and its controllers read it.
#include <cstdint>
#include <string>
#include <vector>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_member_access.h"
#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/string_container.h"

class DbAppParamBase : public DbObject {
public:
    // Every member editable and at its default; nothing is sent.
    explicit DbAppParamBase(const DbObjectIdentifier& identifier);

    // DataPath and Direction keep their values.
    void SetDefaults() override;

    // Each reader asks the owner for current values first.
    bool GetCoupled();
    // Controllers ask the next two at every update.
    bool GetReserved() { return ReadMember(*this, reserved_); }
    std::uint8_t GetMapping();
    std::uint8_t GetStandard();
    std::uint8_t GetDirection() { return ReadMember(*this, direction_); }
    std::string GetDataPath();
    std::string GetLayerName();
    // The four levels, then -1.
    std::vector<std::int32_t> GetPosition();

    // Each validates, sets and updates; a refused value changes nothing.
    void SetCoupled(bool coupled);
    void SetReserved(bool reserved);
    void SetMapping(std::uint8_t mapping);
    void SetStandard(std::uint8_t standard);
    void SetDirection(std::uint8_t direction);
    void SetLayerName(const std::string& name);
    void SetDataPath(const std::string& path);
    // At least four levels; all four are validated before any is set.
    void SetPosition(const std::vector<std::int32_t>& position);

protected:
    DbData<bool> coupled_{DbDataIdentifier("Coupled"), true};
    DbData<bool> reserved_{DbDataIdentifier("Reserved"), false};
    DbData<int> position_[4] = {DbData<int>(DbDataIdentifier("PositionLevel1")),
                                DbData<int>(DbDataIdentifier("PositionLevel2")),
                                DbData<int>(DbDataIdentifier("PositionLevel3")),
                                DbData<int>(DbDataIdentifier("PositionLevel4"))};
    DbData<unsigned char> mapping_{DbDataIdentifier("Mapping")};
    DbData<StringContainer> layer_name_{DbDataIdentifier("LayerName")};
    DbData<StringContainer> data_path_{DbDataIdentifier("DataPath")};
    DbData<unsigned char> direction_{DbDataIdentifier("Direction")};
    DbData<unsigned char> standard_{DbDataIdentifier("Standard")};
};
