#pragma once
// A layer's enumerations and classes in the server's type library.
//
// An enumeration is one list of its names, numbered 0, 1, 2... in order,
// with its GUID and help string; it gives the C++ enumeration and the
// library's:
//
//     #define ERegeneratorSectionErrorType_VALUES(V) V(RegSectionErrorTypeB1)
//     QUOR_LAYER_ENUM(ERegeneratorSectionErrorType, "{...}"_guid, "Regenerator Section Error Types.")
//
// A class enters the library with its default interface (and that
// interface's help), IBaseObjectEvents as its default source and its own
// event interface: QUOR_LAYER_CLASS_TYPES(ComRegeneratorSectionStatisticRx)
// after the class, QUOR_LAYER_CLASS(ComRegeneratorSectionStatisticRx) in the
// layer's class file.
#include <string>

#include "instruments/transport/object_model/base_object_events.h"
#include "instruments/transport/object_model/pirrow_type_library.h"
#include "instruments/transport/layers/common/layer_com_object.h"
#include "platform/com/typelib.h"

// The library's entry of an enumeration (given by QUOR_LAYER_ENUM): its
// name, GUID, help and value names.
template <class E>
struct LayerEnumeration;

#define QUOR_LAYER_ENUM_VALUE(value) value,
#define QUOR_LAYER_ENUM_NAME(value) #value,
#define QUOR_LAYER_ENUM(name, guid, help)                                                   \
    enum name : LONG { name##_VALUES(QUOR_LAYER_ENUM_VALUE) };                              \
    template <>                                                                             \
    struct LayerEnumeration<name> {                                                         \
        static constexpr const char* kName = #name;                                         \
        static constexpr GUID kGuid = guid;                                                 \
        static constexpr const char* kHelp = help;                                          \
        static constexpr const char* kValues[] = {name##_VALUES(QUOR_LAYER_ENUM_NAME)};     \
    };

template <class... Enums>
struct LayerEnums {
    static void Add(quor::com::TypeLibrary& library) { (AddOne<LayerEnumeration<Enums>>(library), ...); }

private:
    template <class Entry>
    static void AddOne(quor::com::TypeLibrary& library) {
        quor::com::EnumDescription described{.name = Entry::kName, .guid = Entry::kGuid, .help_string = Entry::kHelp};
        for (const char* value : Entry::kValues)
            described.values.push_back({value, static_cast<LONG>(described.values.size())});
        library.enumerations.push_back(std::move(described));
    }
};

// The texts a class's description gives it in the library: its own help,
// its event interface's help, both or neither; what it does not give, the
// library leaves empty.
enum LayerClassHelps : unsigned {
    kLayerNoHelps = 0,
    kLayerClassHelp = 1,
    kLayerEventsHelp = 2,
    kLayerBothHelps = kLayerClassHelp | kLayerEventsHelp,
};

// The class `Com` (a LayerCom) with its interfaces; `flags` are its
// coclass's (TYPEFLAG_*).
template <class Com, LayerClassHelps helps = kLayerBothHelps, WORD flags = TYPEFLAG_FCANCREATE>
void AddLayerClass(quor::com::TypeLibrary& library) {
    using I = typename Com::Interface;
    using Events = typename I::events_type;
    library.interfaces.push_back(quor::transport::DescribeDualInterface<I>(I::help_string));
    library.interfaces.push_back(quor::transport::DescribeEvents<Events>(I::interface_name));
    if (!(helps & kLayerEventsHelp)) library.interfaces.back().help_string.clear();
    const std::string name(quor::com::detail::type_name<Com>());
    library.coclasses.push_back(
        {.clsid = Com::clsid,
         .name = name,
         .flags = flags,
         .interfaces = {{I::iid, IMPLTYPEFLAG_FDEFAULT},
                        {IBaseObjectEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                        {Events::iid, IMPLTYPEFLAG_FSOURCE}},
         .help_string =
             (helps & kLayerClassHelp) ? "Implements the functionality of the I" + name.substr(3) + " interface." : ""});
}

// A class's maker, made once in its layer's class file (QUOR_LAYER_CLASS)
// rather than in every file that names it in a description.
#define QUOR_LAYER_CLASS_TYPES(Class) extern template LayerComObject MakeLayerComOf<Class>(DbObject & record);
// In the layer's class file: the maker, and the class in the server's type
// library wherever the layer is linked.
#define QUOR_LAYER_CLASS(Class) QUOR_LAYER_CLASS_HELPS(Class, kLayerBothHelps)
// The same for a class whose description gives it `helps` (LayerClassHelps).
#define QUOR_LAYER_CLASS_HELPS(Class, helps) QUOR_LAYER_CLASS_FLAGS(Class, helps, TYPEFLAG_FCANCREATE)
// The same with its coclass's flags: 0 for a class the library marks not
// creatable, whose objects clients reach through the interface manager alone.
#define QUOR_LAYER_CLASS_FLAGS(Class, helps, flags)                   \
    template LayerComObject MakeLayerComOf<Class>(DbObject & record); \
    const quor::transport::PirrowTypeLibraryPart k##Class##Types{&AddLayerClass<Class, helps, flags>};
// The one-argument forms, for QUOR_LAYER_EACH: the class's own help alone, or none.
#define QUOR_LAYER_CLASS_HELP(Class) QUOR_LAYER_CLASS_HELPS(Class, kLayerClassHelp)
#define QUOR_LAYER_CLASS_NO_HELP(Class) QUOR_LAYER_CLASS_HELPS(Class, kLayerNoHelps)
