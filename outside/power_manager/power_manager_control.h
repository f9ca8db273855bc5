#pragma once
// How tests drive the power-manager stand-in.
//
// The stand-in is the in-process server of PowerMng::CLSID_PowerMng
// (library libPowerMng.so, registered with DllRegisterServer). It plays one
// platform per process: the first power manager made in a process reads the
// power section of the chassis file that the transport stand-in reads (the
// registry value Dorvik::kChassisFileValue, else the demonstration
// chassis), and that platform, with its energy book, lives as long as the
// process, so a power manager made anew at a connection sees the book as the
// last one left it.
//
// The platform's control object is then registered in the running object
// table under kSimulationName; a process that shares the table (the hardware
// access service does) shows it to the other processes of the machine root.
// A test, in the service's process or another:
//
//     CComPtr<PowerMng::IPowerMngSimulation> power;
//     ASSERT_EQ(PowerMng::get_simulation(&power), S_OK);   // once a power
//     manager exists power->FailOperation(CComBSTR(u"OpenAccount"), E_FAIL,
//     nullptr, CComBSTR(u"broken"), 1); power->SetAcLine(VARIANT_FALSE); //
//     fires AC line status (1) power->WaitForEvents(5000); // the sinks have
//     had it EXPECT_EQ(PowerMng::book_lines(power), ...);
//
// The chassis file's power section (every attribute may be left out):
//
//     <power-manager mains="true" capacity="80" time-left="5400"
//                    vcc3="6000" vcc5="6000" vcc12p="2000" vcc12n="500"
//                    vpower="60000" charger="0">
//       <battery name="..." manufacturer="..." chemistry="..." designed="50000"
//                full="48000" current="40000" state="1" present="true"/>
//     </power-manager>
//
// Budgets and currents are in mA (each rail counted by its magnitude), the
// virtual power budget in mW. Events come on the stand-in's own thread, in
// the order of the changes: a change of mains, capacity, time left or a
// battery fires the matching _IPowerMngEvents event; every reservation,
// release and refusal fires the spy event of the module (3, 4 or 5: the
// module identifier, or the account, the four currents and their power in
// mW) and then platform use (2) and platform available (1), the used and
// the remaining currents with their power.
//
// The log has one line per call into the power manager, the operation then
// its arguments in decimal:
//     DeviceQuantity | AcLineStatus | CurrentCapacity | EstimatedTimeLeft
//     BatteryPresent 0 | BatteryName 1 | ... | BatteryPowerState 0
//     Reserve 258 100 200 0 0 | Release 258 100 200 0 0 (IPowerMngEnergy)
//     OpenAccount 0 0 1 2 1 | SetThreshold 1 5 | ReserveAccount 1 10 20 0 0
//     ReleaseAccount 1 10 20 0 0 | CloseAccount 1 (IPowerMngModuleEnergy)
//     ReserveVPower 258 1000 | ReleaseVPower 258 1000 (IPowerMngVPower)
//     GetFanTemperature | Advise <interface> | Unadvise <interface>
// where <interface> is Events, SpyEvents or ThermalEvents.
//
// The book (GetBook), one line per item, each ended by "\n":
//     budget <vcc3> <vcc5> <vcc12p> <vcc12n> <vpower>
//     used <vcc3> <vcc5> <vcc12p> <vcc12n> <vpower>
//     module <id> <vcc3> <vcc5> <vcc12p> <vcc12n>         (per module
//     identifier) account <id> <card>.<link>.<unit>.<slot> <slots> <threshold>
//     <vcc3> <vcc5> <vcc12p> <vcc12n> vpower <id> <power>
#include <sstream>
#include <string>
#include <vector>

#include "outside/power_manager/power_manager.h"
#include "platform/com/bstr.h"
#include "platform/com/marshal.h"
#include "platform/com/marshal_table.h"
#include "platform/com/moniker.h"

namespace PowerMng {

// The class that parses kSimulationName.
inline constexpr CLSID CLSID_SimulationName = "{87FB25BA-51CF-4E3B-B6EC-46DCC19079BB}"_guid;
inline constexpr char kSimulationNameProgId[] = "Quor.PowerMngSimulation";
inline constexpr char16_t kSimulationName[] = u"Quor.PowerMngSimulation:platform";

// Which connection points GetSinkCount counts.
enum SinkSet : LONG { kGeneralSinks = 0, kSpySinks = 1, kThermalSinks = 2 };

struct IPowerMngSimulation : IUnknown {
    static constexpr IID iid = "{FD47E639-34FB-4EC7-88C3-7394DC016D63}"_guid;
    // Makes `operation` (a name as the log writes it) fail with `code` for
    // the next `times` calls (-1: until changed; 0 clears). With a
    // description the failure leaves error information naming the called
    // interface, with `source` (null: kPowerMngSource).
    virtual HRESULT FailOperation(BSTR operation, HRESULT code, BSTR source, BSTR description, LONG times) = 0;
    virtual HRESULT GetBook(BSTR* lines) = 0;
    virtual HRESULT GetLog(BSTR* lines) = 0;
    virtual HRESULT ClearLog() = 0;
    // A budget per rail (mA) and for the virtual power (mW).
    virtual HRESULT SetBudget(SHORT vcc3, SHORT vcc5, SHORT vcc12p, SHORT vcc12n, LONG vpower) = 0;
    // Battery and mains: each fires its event. AcLineStatus answers the
    // value given (1 as well as -1); the event carries VARIANT_TRUE or VARIANT_FALSE.
    virtual HRESULT SetAcLine(VARIANT_BOOL on_line) = 0;
    virtual HRESULT SetCapacity(LONG percent) = 0;
    virtual HRESULT SetTimeLeft(LONG seconds) = 0;
    // Puts a <battery .../> element at `index` (0 or 1, or the next index);
    // an empty entry removes the battery at `index`. Fires device change.
    virtual HRESULT SetBattery(LONG index, BSTR entry) = 0;
    virtual HRESULT RaiseCriticalTemperature() = 0;
    // The charger: its power (spy event 7), its failure (spy event 6).
    virtual HRESULT SetCharger(LONG milliwatts) = 0;
    virtual HRESULT RaiseChargerFailed() = 0;
    // The fan and temperature object's events.
    virtual HRESULT SetFanSpeed(LONG fan, LONG speed) = 0;
    virtual HRESULT SetRoomTemperature(LONG temperature) = 0;
    // Waits until every event asked for so far has been delivered; S_FALSE
    // when `milliseconds` pass first.
    virtual HRESULT WaitForEvents(LONG milliseconds) = 0;
    // Reads the chassis file again and empties the book, the failures and the
    // log.
    virtual HRESULT Reset() = 0;
    // The sinks connected now to all power managers of the process.
    virtual HRESULT GetSinkCount(LONG set, LONG* count) = 0;

protected:
    ~IPowerMngSimulation() = default;
};

// The control object of the platform, from this process or, through the
// shared running object table, from another one of the machine root.
inline HRESULT get_simulation(IPowerMngSimulation** simulation) {
    if (!simulation) return E_POINTER;
    *simulation = nullptr;
    void** out = reinterpret_cast<void**>(simulation);
    if (SUCCEEDED(CoGetObject(kSimulationName, nullptr, IPowerMngSimulation::iid, out))) return S_OK;
    quor::com::share_running_object_table();
    return CoGetObject(kSimulationName, nullptr, IPowerMngSimulation::iid, out);
}

inline std::vector<std::string> text_lines(BSTR text) {
    std::istringstream in(quor::com::to_utf8(quor::com::bstr_view(text)));
    SysFreeString(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline std::vector<std::string> book_lines(IPowerMngSimulation* simulation) {
    BSTR text = nullptr;
    if (!simulation || FAILED(simulation->GetBook(&text))) return {};
    return text_lines(text);
}

inline std::vector<std::string> log_lines(IPowerMngSimulation* simulation) {
    BSTR text = nullptr;
    if (!simulation || FAILED(simulation->GetLog(&text))) return {};
    return text_lines(text);
}

}  // namespace PowerMng

template <>
const quor::com::DispatchTable& quor::com::dispatch_table<PowerMng::IPowerMngSimulation>();

namespace PowerMng {
inline const quor::com::MarshalledInterfaces<IPowerMngSimulation> kMarshalledSimulation;
}  // namespace PowerMng
