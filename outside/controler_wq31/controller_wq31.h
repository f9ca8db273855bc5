#pragma once
// The loss test set's module controller (outside the system): its own
// interface ControlerWq31::IController beside Sondrel::IModuleController,
// and the control object through which tests drive the stand-in.
//
// The stand-in is the in-process server of CLSID_ControllerWq31 (library
// libControlerWq31.so). It plays two sources, at 1310 and 1550 nm, each on
// or off, one of them active, and a power meter that reads the level set for
// the active wavelength while that source is on, kDarkLevel while it is
// off. Serial "OLT-0001", identifier "Wq31", DSP versions {"1.0"}; state 0
// until Initialize, 2 after it. Called by vtable, from inside the process.
//
// The control object is one per process: what it sets holds for every
// controller there, the ones made afterwards included. Each controller,
// once initialised, also shows it in the running object table under
// "Quor.ControlerWq31Simulation:<card>.<link>.<unit>.<slot>". The log has
// one line per call into a controller, its name then its arguments:
//     Initialize 1 2 3 4 -1 | GetLocation | RestoreDefaultConfig
//     get_SerialNumber | get_Identifier | get_State | PrepareForRemoval
//     get_ModuleFlag | put_ModuleFlag 1 | get_DSPVersions | put_Simulation 1
//     put_Source 1550 0 | get_Source 1310 | put_ActiveWavelength 1550
//     get_ActiveWavelength | get_Power
#include "outside/sondrel/module_controller.h"
#include "platform/com/automation_types.h"
#include "platform/com/unknown.h"

namespace ControlerWq31 {

inline constexpr CLSID CLSID_ControllerWq31 = "{1C93866C-0723-4378-9620-406C090912A4}"_guid;
inline constexpr LONG kWavelengths[] = {1310, 1550};
inline constexpr DOUBLE kDarkLevel = -70.0;

struct IController : IUnknown {
    static constexpr IID iid = "{EB4C027B-F883-41FA-B350-4E4C13D69548}"_guid;
    // Positions 3 to 5 are the module's own and reserved: E_NOTIMPL here.
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT put_Simulation(LONG simulation) = 0;  // position 6
    // The stand-in's own: the sources, the active one and the power meter.
    // A wavelength other than 1310 or 1550 is E_INVALIDARG.
    virtual HRESULT put_Source(LONG wavelength, VARIANT_BOOL on) = 0;
    virtual HRESULT get_Source(LONG wavelength, VARIANT_BOOL* on) = 0;
    virtual HRESULT put_ActiveWavelength(LONG wavelength) = 0;
    virtual HRESULT get_ActiveWavelength(LONG* wavelength) = 0;
    virtual HRESULT get_Power(DOUBLE* dbm) = 0;  // dBm

protected:
    ~IController() = default;
};

// The control object. An operation is named as the log names it.
struct IControllerWq31Simulation : IUnknown {
    static constexpr IID iid = "{A4F7C1E2-5B3D-4E86-9C0A-7D2E91B4F563}"_guid;
    // The operation answers `code` from now on (S_OK: works again).
    virtual HRESULT FailOperation(BSTR operation, HRESULT code) = 0;
    // Outs stay unwritten (the results are kept).
    virtual HRESULT put_LeaveOutsUnwritten(VARIANT_BOOL leave) = 0;
    // What get_State answers from now on, any value (0 to 7, negative).
    virtual HRESULT put_State(LONG state) = 0;
    virtual HRESULT put_SerialNumber(BSTR serial) = 0;    // a null BSTR is answered
    virtual HRESULT put_Identifier(BSTR identifier) = 0;  // as it is
    // The versions answered (a null array: a null array is answered).
    virtual HRESULT put_DSPVersions(SAFEARRAY* versions) = 0;
    virtual HRESULT put_Level(LONG wavelength, DOUBLE dbm) = 0;
    // Controllers made from now on answer no IController.
    virtual HRESULT put_RefuseController(VARIANT_BOOL refuse) = 0;
    virtual HRESULT get_Log(BSTR* log) = 0;   // the lines so far, each ended by "\n"
    virtual HRESULT get_Objects(LONG* count) = 0;  // controllers alive
    virtual HRESULT get_Simulation(LONG* simulation) = 0;  // the last put_Simulation
    // Back to the defaults, the log emptied.
    virtual HRESULT Reset() = 0;

protected:
    ~IControllerWq31Simulation() = default;
};

// What the controller may call back on its client when an initialisation
// it started has ended; the argument is not used.
class CEventsCatcher {
public:
    virtual HRESULT OnInitializationCompleted(LONG unused) = 0;

protected:
    ~CEventsCatcher() = default;
};

// The process's control object.
HRESULT get_simulation(IControllerWq31Simulation** control);

// Registers the stand-in's class with this library's path, as its
// DllRegisterServer does: a program linking several servers' libraries
// reaches this one's by name.
HRESULT register_stand_in();

}  // namespace ControlerWq31
