/*
 * One list of names and values is expanded twice, into the enumerators and into a constexpr table,
 * so the two cannot drift apart. Add then copies each table into a description and appends it to
 * the type library.
 */
#pragma once
// An enumeration of the type library whose values are not 0, 1, 2... in
// order: each name with its own value.
//
//     #define ELbo_VALUES(V) V(LboPos3dot4, 0) V(Lbo225To450, 32)
//     QUOR_LAYER_VALUED_ENUM(ELbo)
//     LayerValuedEnums<ELbo>::Add
#include <span>

#include "instruments/transport/layers/common/layer_types.h"

struct LayerEnumValue {
    const char* name;
    LONG value;
};
// Left undefined on purpose of use: an enumeration not declared through QUOR_LAYER_VALUED_ENUM
// fails to compile in LayerValuedEnums.
template <class E>
struct LayerValuedEnumeration;

#define QUOR_LAYER_VALUED_ENUM_VALUE(name, value) name = value,
#define QUOR_LAYER_VALUED_ENUM_NAME(name, value) {#name, value},
// Use it at global scope, where the template it specializes is declared, and define name##_VALUES
// first.
#define QUOR_LAYER_VALUED_ENUM(name)                                                        \
    enum name : LONG { name##_VALUES(QUOR_LAYER_VALUED_ENUM_VALUE) };                       \
    template <>                                                                             \
    struct LayerValuedEnumeration<name> {                                                   \
        static constexpr const char* kName = #name;                                         \
        static constexpr LayerEnumValue kValues[] = {name##_VALUES(QUOR_LAYER_VALUED_ENUM_NAME)}; \
    };

template <class... Enums>
struct LayerValuedEnums {
    // The fold runs left to right, so the library receives the enumerations in the order of the
    // template arguments.
    static void Add(quor::com::TypeLibrary& library) {
        (AddOne(library, LayerValuedEnumeration<Enums>::kName, LayerValuedEnumeration<Enums>::kValues), ...);
    }

private:
    static void AddOne(quor::com::TypeLibrary& library, const char* name, std::span<const LayerEnumValue> values) {
        quor::com::EnumDescription described{.name = name};
        for (const LayerEnumValue& value : values) described.values.push_back({value.name, value.value});
        library.enumerations.push_back(std::move(described));
    }
};
