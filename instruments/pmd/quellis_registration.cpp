#include "instruments/pmd/quellis_registration.h"

#include "instruments/pmd/Instrument.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::_IPMDKx47InstrumentEvents>() {
    using namespace Quellis;
    static const DispatchTable table{
        event<LONG>(DISPID_InitCompleted, "InitCompleted").help({}, "resultVal"),
        event<LONG>(DISPID_AcquisitionCompleted, "AcquisitionCompleted").help({}, "resultVal"),
        event<LONG>(DISPID_AnalysisCompleted, "AnalysisCompleted").help({}, "resultVal"),
        event<>(DISPID_AbortCompleted, "AbortCompleted"),
        event<LONG>(DISPID_SettingCompleted, "SettingCompleted").help({}, "resultVal"),
    };
    return table;
}

namespace Quellis {

const quor::com::TypeLibrary& QuellisTypeLibrary() {
    static const quor::com::TypeLibrary library{
        .libid = LIBID_Quellis,
        .major = 1,
        .minor = 0,
        .lcid = 0,
        .name = "Quellis",
        .help_string = "QUOR Quellis 1.0 Type Library",
        .aliases = {{.name = "eScanProcess", .guid = kScanProcessAlias, .type = VT_I4, .help_string = "Scan Process"}},
        .interfaces = {{.iid = IPMDKx47Instrument::iid,
                        .name = "IPMDKx47Instrument",
                        .flags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
                        .dispatch = &quor::com::dispatch_table<IPMDKx47Instrument>(),
                        .help_string = "IPMDKx47Instrument Interface"},
                       {.iid = _IPMDKx47InstrumentEvents::iid,
                        .name = "_IPMDKx47InstrumentEvents",
                        .kind = TKIND_DISPATCH,
                        .dispatch = &quor::com::dispatch_table<_IPMDKx47InstrumentEvents>(),
                        .help_string = "_IPMDKx47InstrumentEvents Interface"},
                       {.iid = IEngineeringProcess::iid, .name = "IEngineeringProcess",
                        .help_string = "IEngineering Interface"},
                       {.iid = IEngineeringResult::iid, .name = "IEngineeringResult",
                        .help_string = "IEngineering Interface"},
                       {.iid = IEngineeringParam::iid, .name = "IEngineeringParam",
                        .help_string = "IEngineering Interface"},
                       {.iid = IControl::iid, .name = "IControl"},
                       {.iid = IInformation::iid, .name = "IInformation"}},
        .coclasses = {{.clsid = CLSID_Quellis,
                       .name = "Quellis",
                       .interfaces = {{IPMDKx47Instrument::iid, IMPLTYPEFLAG_FDEFAULT},
                                      {Tavrick::IInitializeInstrumentLocation::iid, 0},
                                      {Tavrick::IInstrument::iid, 0},
                                      {IPersistStreamInit::iid, 0},
                                      {IControl::iid, 0},
                                      {IInformation::iid, 0},
                                      {IEngineeringParam::iid, 0},
                                      {IEngineeringProcess::iid, 0},
                                      {IEngineeringResult::iid, 0},
                                      {_IPMDKx47InstrumentEvents::iid, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE},
                                      {Tavrick::IInstrumentEvents::iid, IMPLTYPEFLAG_FSOURCE}},
                       .help_string = "Instrument Class"}},
    };
    return library;
}

std::span<const quor::com::ClassRegistration> QuellisClasses() {
    static const quor::com::ClassRegistration classes[] = {{
        .clsid = CLSID_Quellis,
        .description = "QUOR Instrument PMD Kx47 Class",
        .prog_id = "QUOR.Quellis.Quellis.1",
        .version_independent_prog_id = "QUOR.Quellis.Quellis",
        .programmable = true,
        .threading_model = quor::com::ThreadingModel::free,
        .type_library = LIBID_Quellis,
    }};
    return classes;
}

}  // namespace Quellis
