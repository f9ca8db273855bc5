#pragma once
// The remote-server interfaces of the instrument servers (type library
// DrummelLib). The executive reads an instrument's command-tree file name
// through IKvRemoteServer and its SCPI status registers through IKvScpiModel.
// Positions 6 to 9 of IKvRemoteServer are not used by this system.
#include "outside/reserved_slots.h"
#include "platform/com/automation_types.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

namespace DrummelLib {

struct IKvRemoteServer : IUnknown {
    static constexpr IID iid = "{FF308CE1-7104-424F-BB01-F5C858EE8169}"_guid;
    // The server's command-tree file, relative to the executive's
    // command-tree directory; E_NOTIMPL from a server that keeps none.
    virtual HRESULT get_CommandTreeFile(BSTR* file) = 0;         // position 3
    virtual HRESULT get_Identification(BSTR* identification) = 0;  // position 4
    virtual HRESULT get_Options(BSTR* options) = 0;                // position 5
    QUOR_RESERVED_SLOT(6)
    QUOR_RESERVED_SLOT(7)
    QUOR_RESERVED_SLOT(8)
    QUOR_RESERVED_SLOT(9)
    virtual HRESULT SelfTest(BSTR* result) = 0;  // position 10
    virtual HRESULT Reset() = 0;                 // position 11
    // The error waiting to be reported, which the call clears; code 0 and
    // a null message when there is none.
    virtual HRESULT PopPendingError(BSTR* message, LONG* code) = 0;  // position 12

protected:
    ~IKvRemoteServer() = default;
};

// Two sets of 16-bit SCPI status registers.
struct IKvScpiModel : IUnknown {
    static constexpr IID iid = "{45EB2405-7089-4F46-BDAB-92F05BB9B2BB}"_guid;
    // Transition filters and events to their defaults, the pending error cleared.
    virtual HRESULT Reset() = 0;                                   // position 3
    // Both event registers and the pending error cleared.
    virtual HRESULT Clear() = 0;                                   // position 4
    // Both enable registers to 0.
    virtual HRESULT ClearEnables() = 0;                            // position 5
    virtual HRESULT get_Condition1(SHORT* value) = 0;              // position 6
    virtual HRESULT ReadEvent1(SHORT* value) = 0;
    virtual HRESULT get_Enable1(SHORT* value) = 0;
    virtual HRESULT put_Enable1(SHORT value) = 0;
    virtual HRESULT get_PositiveTransition1(SHORT* value) = 0;
    virtual HRESULT put_PositiveTransition1(SHORT value) = 0;
    virtual HRESULT get_NegativeTransition1(SHORT* value) = 0;
    virtual HRESULT put_NegativeTransition1(SHORT value) = 0;
    virtual HRESULT get_Condition2(SHORT* value) = 0;              // position 14
    virtual HRESULT ReadEvent2(SHORT* value) = 0;
    virtual HRESULT get_Enable2(SHORT* value) = 0;
    virtual HRESULT put_Enable2(SHORT value) = 0;
    virtual HRESULT get_PositiveTransition2(SHORT* value) = 0;
    virtual HRESULT put_PositiveTransition2(SHORT value) = 0;
    virtual HRESULT get_NegativeTransition2(SHORT* value) = 0;
    virtual HRESULT put_NegativeTransition2(SHORT value) = 0;  // position 21

protected:
    ~IKvScpiModel() = default;
};

}  // namespace DrummelLib

// Type information of the two interfaces (drummel_lib.cpp, compiled into the
// modules that describe them). Positions 6 to 9 are not described.
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<DrummelLib::IKvRemoteServer>();
template <>
const quor::com::DispatchTable& quor::com::dispatch_table<DrummelLib::IKvScpiModel>();
