/*
 * Describes the analyser to COM: dispatch tables for its interfaces and events, the type library
 * built from them, and the class entry for the registry. The tables come first because the library
 * stores their addresses, and because an explicit specialisation must be declared before its first
 * use, which happens in Described and QuellisTypeLibrary. Tables, library and class list are
 * function-local statics, built on the first call and then shared, so the references and pointers
 * handed out stay valid while the program runs. The class entry and the library are tied together
 * by LIBID_Quellis.
 */
#include "instruments/pmd/quellis_registration.h"

#include "instruments/pmd/Instrument.h"

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::_IPMDKx47InstrumentEvents>() {
    using namespace Quellis;
    // The template arguments are the event's parameters: LONG for the four that carry a result,
    // none for AbortCompleted. The second argument of help names the parameters; the first, the
    // help text, stays empty.
    static const DispatchTable table{
        event<LONG>(DISPID_InitCompleted, "InitCompleted").help({}, "resultVal"),
        event<LONG>(DISPID_AcquisitionCompleted, "AcquisitionCompleted").help({}, "resultVal"),
        event<LONG>(DISPID_AnalysisCompleted, "AnalysisCompleted").help({}, "resultVal"),
        event<>(DISPID_AbortCompleted, "AbortCompleted"),
        event<LONG>(DISPID_SettingCompleted, "SettingCompleted").help({}, "resultVal"),
    };
    return table;
}

// The four interfaces derived from IUnknown, as the library lists their
// members: ids counted from 0x60010000 in slot order, a property's put
// taking the id of the get before it.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IControl>() {
    using Quellis::IControl;
    // Parameter names are given as one comma-separated string in the order of the C++ parameters,
    // two for Start. They are published text, independent of the header, so renaming a parameter
    // there does not change them here.
    static const DispatchTable table{
        method(0x60010000, "Start", &IControl::Start).help({}, "dutIdentification, sameDUT"),
        method(0x60010001, "Cancel", &IControl::Cancel),
        method(0x60010002, "AcquisitionProgressGet", &IControl::AcquisitionProgressGet).help({}, "pProgress"),
        method(0x60010003, "AnalysisProgressGet", &IControl::AnalysisProgressGet).help({}, "pProgress"),
        method(0x60010004, "DoOffsetNulling", &IControl::DoOffsetNulling),
        prop_put(0x60010005, "ActivePowerMode", &IControl::put_ActivePowerMode).help({}, "newVal"),
        prop_get(0x60010006, "PowerMeterValue", &IControl::get_PowerMeterValue).help({}, "pVal"),
        prop_put(0x60010007, "SaveRawData", &IControl::put_SaveRawData).help({}, "newVal"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IInformation>() {
    using Quellis::IInformation;
    // The put of Inspection shares id 0x60010000 with its get but still uses up slot 1. That is
    // why Parameters, in slot 2, has 0x60010002 and no member has 0x60010001.
    static const DispatchTable table{
        prop_get(0x60010000, "Inspection", &IInformation::get_Inspection).help({}, "pVal"),
        prop_put(0x60010000, "Inspection", &IInformation::put_Inspection).help({}, "newVal"),
        prop_get(0x60010002, "Parameters", &IInformation::get_Parameters).help({}, "pVal"),
        prop_get(0x60010003, "ModuleInformation", &IInformation::get_ModuleInformation).help({}, "pVal"),
        prop_put(0x60010004, "AnalysisMode", &IInformation::put_AnalysisMode).help({}, "newVal"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IEngineeringProcess>() {
    using Quellis::IEngineeringProcess;
    // ScanProcess takes the enum eScanProcess, for which the library below publishes an alias of
    // VT_I4. The alias entry holds no enumerators, so a client reading only the library sees a
    // number and not the names of its values.
    static const DispatchTable table{
        prop_put(0x60010000, "ScanProcess", &IEngineeringProcess::put_ScanProcess).help({}, "newVal"),
        method(0x60010001, "BuildCalibrationResultAndSaveToFile",
               &IEngineeringProcess::BuildCalibrationResultAndSaveToFile)
            .help({}, "sFileName"),
        method(0x60010002, "WriteCalibrationFileToFlash", &IEngineeringProcess::WriteCalibrationFileToFlash)
            .help({}, "sFileName"),
        method(0x60010003, "CloseLaser", &IEngineeringProcess::CloseLaser),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IEngineeringResult>() {
    using R = Quellis::IEngineeringResult;
    // Methods with two or more result pointers go through method_with_outs; GetAutoScaleInfo has a
    // single one and uses plain method. The list of VARTYPEs has one entry for each parameter,
    // five here. Only the third is filled in, because SAFEARRAY** does not reveal its element
    // type, whereas the DOUBLE and LONG pointers speak for themselves.
    static const DispatchTable table{
        method_with_outs(0x60010000, "GetOpticalCourseAndPeakResults", &R::GetOpticalCourseAndPeakResults,
                         {VT_EMPTY, VT_EMPTY, VT_ARRAY | VT_I4, VT_EMPTY, VT_EMPTY})
            .help({}, "pdMinPos, pdMaxPos, plPeakList, plROptCourse, plRPeak"),
        method_with_outs(0x60010001, "GetInterferenceFringeAmpResults", &R::GetInterferenceFringeAmpResults)
            .help({}, "pdModulation, pdFluctuation, plRModulation, plRFluctuation"),
        method_with_outs(0x60010002, "GetExtRatio2Results", &R::GetExtRatio2Results)
            .help({}, "pdRatio1, pdRatio2, plResult"),
        method_with_outs(0x60010003, "GetExtRatio1Results", &R::GetExtRatio1Results)
            .help({}, "pdPhaseDifference, pd2FCompAmp, plResultAngle, plResult2FCompAmp"),
        method_with_outs(0x60010004, "GetBaselineQualityResult", &R::GetBaselineQualityResult)
            .help({}, "pdMeanBaseline, plResult"),
        method_with_outs(0x60010005, "GetSpeedVariationResult", &R::GetSpeedVariationResult)
            .help({}, "pdMean, pdStanDev, pdMinMaxDev, plRMean, plRStanDev, plRMinMaxDev"),
        method(0x60010006, "GetAutoScaleInfo", &R::GetAutoScaleInfo).help({}, "retVal"),
    };
    return table;
}

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<Quellis::IEngineeringParam>() {
    using P = Quellis::IEngineeringParam;
    // The ids are hexadecimal slot numbers added to the base: MeanSpeed is the eleventh method,
    // slot 10, hence 0x6001000A. ReferenceLaserWavelength has its put in slot 0x13 and its get in
    // 0x14; both use 0x60010013, the id of whichever comes first, and CalibrationSourceWavelength
    // goes on at 0x60010015. A new method belongs at the end, in the interface and here alike. The
    // spectrum's element type, VT_R4, has to be spelled out for the same reason as the peak
    // list's.
    static const DispatchTable table{
        prop_put(0x60010000, "MinPosition", &P::put_MinPosition),
        prop_put(0x60010001, "MaxPosition", &P::put_MaxPosition),
        prop_put(0x60010002, "MaxAmplitude", &P::put_MaxAmplitude),
        prop_put(0x60010003, "ModulationRatio", &P::put_ModulationRatio),
        prop_put(0x60010004, "FluctuationRatio", &P::put_FluctuationRatio),
        prop_put(0x60010005, "MaxMinRatio", &P::put_MaxMinRatio),
        prop_put(0x60010006, "PhaseDifference", &P::put_PhaseDifference),
        prop_put(0x60010007, "PhaseDifferenceTolerance", &P::put_PhaseDifferenceTolerance),
        prop_put(0x60010008, "Comp2FAmplitude", &P::put_Comp2FAmplitude),
        prop_put(0x60010009, "BaselineParamSrc", &P::put_BaselineParamSrc),
        prop_put(0x6001000A, "MeanSpeed", &P::put_MeanSpeed),
        prop_put(0x6001000B, "MeanSpeedTolerance", &P::put_MeanSpeedTolerance),
        prop_put(0x6001000C, "StandDevSpeed", &P::put_StandDevSpeed),
        prop_put(0x6001000D, "MinMaxDeviationSpeed", &P::put_MinMaxDeviationSpeed),
        method_by_reference(0x6001000E, "SetReferenceSpectrumForCalibration", &P::SetReferenceSpectrumForCalibration,
                            {VT_ARRAY | VT_R4, VT_EMPTY, VT_EMPTY})
            .help({}, "afSpectrum, dMinWavelength, dWavelengthStep"),
        prop_put(0x6001000F, "AutoScale", &P::put_AutoScale).help({}, "newVal"),
        prop_put(0x60010010, "ScaleIndex", &P::put_ScaleIndex).help({}, "newVal"),
        prop_put(0x60010011, "BaseLineAnalysisWavelength", &P::put_BaseLineAnalysisWavelength),
        prop_put(0x60010012, "ExtRatio1ResultDir", &P::put_ExtRatio1ResultDir),
        prop_put(0x60010013, "ReferenceLaserWavelength", &P::put_ReferenceLaserWavelength),
        prop_get(0x60010013, "ReferenceLaserWavelength", &P::get_ReferenceLaserWavelength),
        prop_put(0x60010015, "CalibrationSourceWavelength", &P::put_CalibrationSourceWavelength),
    };
    return table;
}

namespace Quellis {

namespace {
// An interface derived from IUnknown with the members of its table.
template <class I>
quor::com::InterfaceDescription Described(std::string help = {}) {
    // The published name is taken from the C++ type, so renaming the struct renames the interface
    // in the library. Flags and kind are not set here and keep the defaults of
    // InterfaceDescription. Storing the table's address is sound because dispatch_table returns a
    // reference to a static object.
    return {.iid = I::iid,
            .name = std::string(quor::com::detail::type_name<I>()),
            .dispatch = &quor::com::dispatch_table<I>(),
            .help_string = std::move(help)};
}
}  // namespace

// Puts together the description that clients read. Interfaces are described once, in the
// interfaces list, and the coclass then refers to them by IID, so a new interface of the object
// needs an entry in both. The three Tavrick interfaces appear in the coclass by IID only. Among
// the coclass entries, FDEFAULT marks one interface that the object implements and one event
// interface; FSOURCE marks those that the object calls on its clients instead of implementing. The
// events interface has kind TKIND_DISPATCH because it is reached through Invoke alone, while the
// default interface is flagged as dual.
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
                        .dispatch = &quor::com::dispatch_table<IPMDKx47Instrument>()},
                       {.iid = _IPMDKx47InstrumentEvents::iid,
                        .name = "_IPMDKx47InstrumentEvents",
                        .kind = TKIND_DISPATCH,
                        .dispatch = &quor::com::dispatch_table<_IPMDKx47InstrumentEvents>(),
                        .help_string = "_IPMDKx47InstrumentEvents Interface"},
                       Described<IEngineeringProcess>("IEngineering Interface"),
                       Described<IEngineeringResult>("IEngineering Interface"),
                       Described<IEngineeringParam>("IEngineering Interface"),
                       Described<IControl>(),
                       Described<IInformation>(),
                       // The system interface the coclass lists, described so
                       // that a client reading this library alone can name it.
                       {.iid = IPersistStreamInit::iid, .name = "IPersistStreamInit"}},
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

// Returns a view of a static array, so the caller may keep the span but does not own what it
// shows. A further class would be one more element; the span's length follows the array.
std::span<const quor::com::ClassRegistration> QuellisClasses() {
    // The free threading model places the object in the multithreaded apartment, so calls can
    // arrive on several threads at once and the class has to guard its own state. The ProgID
    // ending in .1 names this version and the other one stays the same across versions. The
    // library's identifier must be the one that QuellisTypeLibrary publishes, which the shared
    // constant ensures.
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
