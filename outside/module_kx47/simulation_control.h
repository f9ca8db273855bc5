#pragma once
// How tests drive the PMD stand-ins (module controller, analysis, results).
//
// Every object of a stand-in plays its own simulation and publishes that
// simulation's control object in the running object table under
// "Quor.<Name>Simulation:<n>", n counting the objects of its kind made in
// the process from 1; the module controller's is also published under its
// Initialize location ("Quor.ModuleKx47Simulation:0.0.2.0"). A test:
//
//     CComPtr<PmdSimulation::IPmdSimulation> module;
//     ASSERT_EQ(PmdSimulation::get_simulation(u"Quor.ModuleKx47Simulation:1", &module), S_OK);
//     module->FailOperation(CComBSTR(u"get_CalibrationData"), E_FAIL, -1);
//     module->HoldEvents(VARIANT_TRUE);       // events queue...
//     module->HoldEvents(VARIANT_FALSE);      // ...and go
//     module->WaitForEvents(5000);            // all delivered
//
// The log has one line per call into the component, the operation then its
// arguments in decimal (an array as its element count), e.g.
// "Initialize 1 2 3 4 -1", "SetOffsets 2", "put_PowerMode 0". The control's
// own calls are not logged.
//
// Values, by name, with what each stand-in answers without one:
//   module controller: "SerialNumber" "PMD-0001", "Identifier" "5123",
//     "DSPVersion" "DSP 2.04" (VT_NULL: a null text), "CalibrationData"
//     VT_R4 array {1, 2, 3}, "Offsets" VT_UI2 array {512, 498}, "Power"
//     -12.5 (VT_R4), "Progress" 40, "AutoScaleInfo" "scale 3",
//     "InitResult" 0 and "NullingResult" 0 (the code of events 1 and 3),
//     "Class" (read only) the class made, as "B8F12A1E" or "63894621".
//   analysis: "Progress" 60, "CalibrationResult" VT_R4 array {1.5, -2, 0.25},
//     "ReferenceLaserWavelength" 1550.0 (VT_R8).
//   results objects: what their puts stored; "Modified" VT_BOOL forces the
//     modified-since answer.
// Operations fail by their log name; sub-interfaces are omitted by their
// names ("ModuleProcess", "ModuleParam", "ModuleResult", "ModuleEngineering";
// "AnalysisData", "AnalysisResult", "QualifProcess", "QualifParam",
// "QualifResult").
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/automation_types.h"
#include "platform/com/bstr.h"
#include "platform/com/moniker.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace PmdSimulation {

struct IPmdSimulation : IUnknown {
    static constexpr IID iid = "{3B0E6C52-94A1-4F7D-8E26-5C1D7A0B93E4}"_guid;
    // `operation` fails with `code` for the next `times` calls (-1: until
    // changed; 0 clears).
    virtual HRESULT FailOperation(BSTR operation, HRESULT code, LONG times) = 0;
    // VT_EMPTY puts the default back.
    virtual HRESULT SetValue(BSTR name, VARIANT value) = 0;
    virtual HRESULT GetValue(BSTR name, VARIANT* value) = 0;
    // The next queries for the sub-interface answer E_NOINTERFACE.
    virtual HRESULT OmitInterface(BSTR name) = 0;
    // While held, events wait; releasing sends them in order.
    virtual HRESULT HoldEvents(VARIANT_BOOL hold) = 0;
    // Event `id` with `code`: on the stand-in's thread, or at once on the
    // calling thread when `here`.
    virtual HRESULT FireEvent(LONG id, LONG code, VARIANT_BOOL here) = 0;
    // Until every event not held has been delivered; S_FALSE when
    // `milliseconds` pass first.
    virtual HRESULT WaitForEvents(LONG milliseconds) = 0;
    virtual HRESULT GetLog(BSTR* lines) = 0;
    virtual HRESULT ClearLog() = 0;
    // The component is gone: a task under way (an acquisition) ends at once
    // with E_FAIL, and every later call fails with RPC_E_DISCONNECTED.
    virtual HRESULT Pull() = 0;

protected:
    ~IPmdSimulation() = default;
};

inline HRESULT get_simulation(const char16_t* name, IPmdSimulation** simulation) {
    if (!simulation) return E_POINTER;
    *simulation = nullptr;
    return CoGetObject(name, nullptr, IPmdSimulation::iid, reinterpret_cast<void**>(simulation));
}

inline std::vector<std::string> log_lines(IPmdSimulation* simulation) {
    BSTR text = nullptr;
    if (!simulation || FAILED(simulation->GetLog(&text))) return {};
    std::istringstream in(quor::com::to_utf8(quor::com::bstr_view(text)));
    SysFreeString(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace PmdSimulation
