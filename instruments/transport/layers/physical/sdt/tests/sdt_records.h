#pragma once
// What the service disruption tests share: the unexpected-failure code,
// and the member names of a record as its text form carries them, in order.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "instruments/transport/database/db_object.h"
#include "instruments/transport/database/db_text_stream.h"

inline constexpr HRESULT kUnexpectedFailure = static_cast<HRESULT>(0xC004040C);

inline std::vector<std::string> WireOrder(DbObject& record) {
    std::vector<char> buffer(8192, 0);
    DbTextStream stream(buffer.data(), static_cast<std::uint32_t>(buffer.size() - 1));
    stream.BeginObject(record.GetIdentifier());
    record.Serialize(stream);
    stream.EndObject(record.GetIdentifier());
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(buffer.data())) << buffer.data();
    std::vector<std::string> names;
    for (pugi::xml_node node : document.first_child().children())
        if (std::string(node.name()) != "State") names.push_back(node.name());
    return names;
}
