#pragma once
// The remote-server interfaces of the instrument servers (type library
// DrummelLib). The executive reads an instrument's command-tree file name
// through IKvRemoteServer and its SCPI status registers through IKvScpiModel.
#include "platform/com/automation_types.h"
#include "platform/com/unknown.h"

namespace DrummelLib {

struct IKvRemoteServer : IUnknown {
    static constexpr IID iid = "{FF308CE1-7104-424F-BB01-F5C858EE8169}"_guid;
    // The server's command-tree file, relative to the executive's
    // command-tree directory; E_NOTIMPL from a server that keeps none.
    virtual HRESULT get_CommandTreeFile(BSTR* file) = 0;
    virtual HRESULT get_Identification(BSTR* identification) = 0;
    virtual HRESULT get_Options(BSTR* options) = 0;
    virtual HRESULT SelfTest(BSTR* result) = 0;
    virtual HRESULT Reset() = 0;

protected:
    ~IKvRemoteServer() = default;
};

// Two sets of 16-bit SCPI status registers.
struct IKvScpiModel : IUnknown {
    static constexpr IID iid = "{45EB2405-7089-4F46-BDAB-92F05BB9B2BB}"_guid;
    virtual HRESULT get_Condition1(SHORT* value) = 0;
    virtual HRESULT ReadEvent1(SHORT* value) = 0;
    virtual HRESULT get_Enable1(SHORT* value) = 0;
    virtual HRESULT put_Enable1(SHORT value) = 0;
    virtual HRESULT get_PositiveTransition1(SHORT* value) = 0;
    virtual HRESULT put_PositiveTransition1(SHORT value) = 0;
    virtual HRESULT get_NegativeTransition1(SHORT* value) = 0;
    virtual HRESULT put_NegativeTransition1(SHORT value) = 0;
    virtual HRESULT get_Condition2(SHORT* value) = 0;
    virtual HRESULT ReadEvent2(SHORT* value) = 0;
    virtual HRESULT get_Enable2(SHORT* value) = 0;
    virtual HRESULT put_Enable2(SHORT value) = 0;
    virtual HRESULT get_PositiveTransition2(SHORT* value) = 0;
    virtual HRESULT put_PositiveTransition2(SHORT value) = 0;
    virtual HRESULT get_NegativeTransition2(SHORT* value) = 0;
    virtual HRESULT put_NegativeTransition2(SHORT value) = 0;
    // Both enable registers to 0.
    virtual HRESULT ClearEnables() = 0;

protected:
    ~IKvScpiModel() = default;
};

}  // namespace DrummelLib
