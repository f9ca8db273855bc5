#pragma once
// A record's members as one constexpr table: each row gives a member's
// name, its value type and kind (plain, valid set or range), its default,
// its bounds or fixed set, whether SetDefaults resets it, and the map it
// is keyed in (overhead byte, trace format, alarm or error type). The
// compiler checks a table (CheckLayerMembers) and hands out typed handles
// (LayerMemberOf), so a misspelt name or a wrong type fails the build.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "instruments/transport/database/alarm_container.h"
#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/error_container.h"
#include "instruments/transport/database/db_data_valid_list.h"
#include "instruments/transport/database/db_data_valid_range.h"
#include "instruments/transport/database/event_container.h"
#include "instruments/transport/database/string_container.h"

enum class LayerType : std::uint8_t { Bool, U8, U16, U32, U64, I32, Double, Text, Event, Alarm, Error };
enum class LayerKind : std::uint8_t { Plain, ValidSet, Range };
enum class LayerReset : std::uint8_t { Defaults, Kept };
enum class LayerMap : std::uint8_t { None, Overhead, Trace, Alarm, Error };

struct LayerMember {
    const char* name;
    LayerType type;
    LayerKind kind = LayerKind::Plain;
    double initial = 0;
    double minimum = 0;
    double maximum = 0;
    std::span<const double> valid = {};
    const char* text = "";
    LayerReset reset = LayerReset::Defaults;
    LayerMap map = LayerMap::None;
    int key = 0;
};

template <class T>
constexpr LayerType LayerTypeOf() {
    if constexpr (std::is_same_v<T, bool>) return LayerType::Bool;
    else if constexpr (std::is_same_v<T, std::uint8_t>) return LayerType::U8;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return LayerType::U16;
    else if constexpr (std::is_same_v<T, std::uint32_t>) return LayerType::U32;
    else if constexpr (std::is_same_v<T, std::uint64_t>) return LayerType::U64;
    else if constexpr (std::is_same_v<T, std::int32_t>) return LayerType::I32;
    else if constexpr (std::is_same_v<T, double>) return LayerType::Double;
    else if constexpr (std::is_same_v<T, EventContainer>) return LayerType::Event;
    else if constexpr (std::is_same_v<T, AlarmContainer>) return LayerType::Alarm;
    else if constexpr (std::is_same_v<T, ErrorContainer>) return LayerType::Error;
    else {
        static_assert(std::is_same_v<T, StringContainer>, "no member type of a layer");
        return LayerType::Text;
    }
}

// The member class a row makes, and back.
template <class T, LayerKind Kind>
using LayerData = std::conditional_t<Kind == LayerKind::Range, DbDataValidRange<T>,
                                     std::conditional_t<Kind == LayerKind::ValidSet, DbDataValidList<T>, DbData<T>>>;

template <class Data>
struct LayerDataTraits;
template <class T>
struct LayerDataTraits<DbData<T>> {
    using Value = T;
    static constexpr LayerKind kKind = LayerKind::Plain;
};
template <class T>
struct LayerDataTraits<DbDataValidList<T>> {
    using Value = T;
    static constexpr LayerKind kKind = LayerKind::ValidSet;
};
template <class T>
struct LayerDataTraits<DbDataValidRange<T>> {
    using Value = T;
    static constexpr LayerKind kKind = LayerKind::Range;
};

// The value type of a row's type.
template <LayerType Type>
struct LayerValueOf;
template <> struct LayerValueOf<LayerType::Bool> { using type = bool; };
template <> struct LayerValueOf<LayerType::U8> { using type = std::uint8_t; };
template <> struct LayerValueOf<LayerType::U16> { using type = std::uint16_t; };
template <> struct LayerValueOf<LayerType::U32> { using type = std::uint32_t; };
template <> struct LayerValueOf<LayerType::U64> { using type = std::uint64_t; };
template <> struct LayerValueOf<LayerType::I32> { using type = std::int32_t; };
template <> struct LayerValueOf<LayerType::Double> { using type = double; };
template <> struct LayerValueOf<LayerType::Text> { using type = StringContainer; };
template <> struct LayerValueOf<LayerType::Event> { using type = EventContainer; };
template <> struct LayerValueOf<LayerType::Alarm> { using type = AlarmContainer; };
template <> struct LayerValueOf<LayerType::Error> { using type = ErrorContainer; };
// The member class a row of this type and kind makes.
template <LayerType Type, LayerKind Kind>
using LayerDataFor = LayerData<typename LayerValueOf<Type>::type, Kind>;

// Rows by kind; the value type picks the member class.
template <class T>
constexpr LayerMember Plain(const char* name, double initial = 0, LayerReset reset = LayerReset::Defaults) {
    return {.name = name, .type = LayerTypeOf<T>(), .initial = initial, .reset = reset};
}
constexpr LayerMember Text(const char* name, const char* initial, LayerMap map = LayerMap::None, int key = 0) {
    return {.name = name, .type = LayerType::Text, .text = initial, .map = map, .key = key};
}
// An event member: the code the module signals; never reset.
constexpr LayerMember Event(const char* name, std::uint8_t code) {
    return {.name = name, .type = LayerType::Event, .initial = static_cast<double>(code), .reset = LayerReset::Kept};
}
// An alarm or error of the statistics' maps; the statistics reset them.
constexpr LayerMember Alarm(const char* name, int type) {
    return {.name = name, .type = LayerType::Alarm, .reset = LayerReset::Kept, .map = LayerMap::Alarm, .key = type};
}
constexpr LayerMember Error(const char* name, int type) {
    return {.name = name, .type = LayerType::Error, .reset = LayerReset::Kept, .map = LayerMap::Error, .key = type};
}
// An overhead byte the module reports, 0 by default, keyed by its type.
constexpr LayerMember OhByte(const char* name, int key) {
    return {.name = name, .type = LayerType::U8, .map = LayerMap::Overhead, .key = key};
}
// The row, left alone by SetDefaults.
constexpr LayerMember Kept(LayerMember row) {
    row.reset = LayerReset::Kept;
    return row;
}
template <class T>
constexpr LayerMember Range(const char* name, double minimum, double maximum, double initial,
                            LayerMap map = LayerMap::None, int key = 0) {
    return {.name = name,
            .type = LayerTypeOf<T>(),
            .kind = LayerKind::Range,
            .initial = initial,
            .minimum = minimum,
            .maximum = maximum,
            .map = map,
            .key = key};
}
template <class T>
constexpr LayerMember Set(const char* name, std::span<const double> valid, double initial,
                          LayerReset reset = LayerReset::Defaults) {
    return {.name = name, .type = LayerTypeOf<T>(), .kind = LayerKind::ValidSet, .initial = initial, .valid = valid,
            .reset = reset};
}

// The name of a list entry: a name itself, or (found by argument-dependent
// lookup) a layer's own entry type that carries one.
constexpr const char* LayerEntryName(const char* name) { return name; }

// One row per entry of a list, each the `prototype` under the entry's name
// and, in a map, keyed by its place in the list: the overhead bytes of a
// layer in the order of their index.
template <class Entry, std::size_t N>
consteval std::array<LayerMember, N> LayerRowsNamed(const Entry (&entries)[N], LayerMember prototype) {
    std::array<LayerMember, N> rows{};
    for (std::size_t index = 0; index < N; ++index) {
        rows[index] = prototype;
        rows[index].name = LayerEntryName(entries[index]);
        if (prototype.map != LayerMap::None) rows[index].key = static_cast<int>(index);
    }
    return rows;
}

// The rows of several tables, one after the other.
template <std::size_t... N>
consteval std::array<LayerMember, (N + ...)> LayerRows(const std::array<LayerMember, N>&... tables) {
    std::array<LayerMember, (N + ...)> rows{};
    auto at = rows.begin();
    ((at = std::copy(tables.begin(), tables.end(), at)), ...);
    return rows;
}

// A member of a described record, with the member class it has.
template <class Data>
struct LayerHandle {
    std::size_t row;
};

namespace layer_detail {
[[noreturn]] inline void Fail(const char*) { throw "layer description"; }
}  // namespace layer_detail

// The row of `name`, checked to make `Data`; fails to compile otherwise.
template <class Data>
consteval LayerHandle<Data> LayerMemberOf(std::span<const LayerMember> members, std::string_view name) {
    using Traits = LayerDataTraits<Data>;
    for (std::size_t row = 0; row < members.size(); ++row) {
        if (name != members[row].name) continue;
        if (members[row].type != LayerTypeOf<typename Traits::Value>() || members[row].kind != Traits::kKind)
            layer_detail::Fail("the row makes another member class");
        return {row};
    }
    layer_detail::Fail("no row of that name");
}

// The row of `name`; fails to compile when there is none.
consteval std::size_t LayerRowOf(std::span<const LayerMember> members, std::string_view name) {
    for (std::size_t row = 0; row < members.size(); ++row)
        if (name == members[row].name) return row;
    layer_detail::Fail("no row of that name");
}

// Unique names; a range's default inside its bounds; a set's default in
// its set; text members plain.
consteval bool CheckLayerMembers(std::span<const LayerMember> members) {
    for (std::size_t row = 0; row < members.size(); ++row) {
        const LayerMember& m = members[row];
        for (std::size_t other = 0; other < row; ++other)
            if (std::string_view(m.name) == members[other].name) return false;
        if (m.kind == LayerKind::Range && !(m.minimum <= m.initial && m.initial <= m.maximum)) return false;
        if (m.kind == LayerKind::ValidSet && !m.valid.empty()) {
            bool found = false;
            for (double value : m.valid) found = found || value == m.initial;
            if (!found) return false;
        }
        if (m.type >= LayerType::Text && m.kind != LayerKind::Plain) return false;
        for (std::size_t other = 0; other < row; ++other)
            if (m.map != LayerMap::None && m.map == members[other].map && m.key == members[other].key) return false;
    }
    return true;
}
