/*
 * Implements a COM access object that passes its calls to an executive bound by name. Construction
 * binds the executive and connects an event sink; each forwarded call then runs through Forward,
 * which turns exceptions into HRESULTs and relabels the executive's errors as this object's. Text
 * calls convert between strings and byte arrays on the way. Events come back through the sink,
 * which translates their numbers and fires them at the clients until the final release cuts it
 * off.
 */
#include <utility>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/codepage.h"
#include "platform/com/errorinfo.h"
#include "platform/com/moniker.h"
#include "platform/com/safearray.h"
#include "platform/com/task_memory.h"
#include "remote/client/kv_scpi_access.h"

namespace quor::remote {
namespace {

using GorsattLib::IKvSCPIAccess;
using MorvaneLib::IGorsatt;

constexpr char16_t kExecutiveName[] = u"Quor.Zoltrane:QUOR.Morvane.KvMain";

// The executive numbers its events the other way round.
struct EventMapping {
    DISPID executive;
    DISPID client;
};
constexpr EventMapping kEventMap[] = {
    {MorvaneLib::DISPID_RequestService, GorsattLib::DISPID_AccessRequestService},
    {MorvaneLib::DISPID_ReturnToLocal, GorsattLib::DISPID_AccessReturnToLocal},
};

// Lets the helpers below leave by exception; inside a forwarded call, Forward turns it back into
// an HRESULT with error info.
void Check(HRESULT hr) {
    if (FAILED(hr)) throw _com_error(hr);
}

// A one-dimensional VT_UI1 array, kept locked while held; destroyed with the
// wrapper when it owns it.
class ByteArray {
public:
    ByteArray() = default;
    ~ByteArray() { Reset(); }
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    // A new array of `count` bytes, to be written through Data().
    void Create(ULONG count) {
        Reset();
        array_ = SafeArrayCreateVector(VT_UI1, 0, count);
        if (!array_) throw _com_error(E_OUTOFMEMORY);
        // Ownership is noted before locking, so that the destructor still frees the array when
        // Lock throws.
        owned_ = true;
        Lock();
    }
    // Takes ownership of `array`, which must hold bytes.
    void Attach(SAFEARRAY* array) {
        Reset();
        if (!array) throw _com_error(E_INVALIDARG);
        array_ = array;
        // Owned from here on, before the checks: an array that they reject is destroyed with the
        // wrapper and not leaked to the caller.
        owned_ = true;
        VARTYPE vt = VT_EMPTY;
        // Only an array with this flag records its element type. For others an element size of one
        // byte is all that can be checked.
        if (array->fFeatures & FADF_HAVEVARTYPE) {
            Check(SafeArrayGetVartype(array, &vt));
            if (vt != VT_UI1) throw _com_error(E_INVALIDARG);
        } else if (SafeArrayGetElemsize(array) != 1) {
            throw _com_error(E_INVALIDARG);
        }
        // Count() reads the first bound alone, which is the whole size only with one dimension.
        if (SafeArrayGetDim(array) != 1) throw _com_error(E_INVALIDARG);
        Lock();
    }
    ULONG Count() const { return array_ ? array_->rgsabound[0].cElements : 0; }
    char* Data() const { return static_cast<char*>(data_); }
    SAFEARRAY* Get() const { return array_; }
    void Reset() {
        if (!array_) return;
        // The lock must go first: SafeArrayDestroy refuses an array that is still locked.
        if (data_) SafeArrayUnaccessData(array_);
        if (owned_) SafeArrayDestroy(array_);
        array_ = nullptr;
        data_ = nullptr;
        owned_ = false;
    }

private:
    void Lock() { Check(SafeArrayAccessData(array_, &data_)); }

    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
    bool owned_ = false;
};

// Gives an empty string when the class has no ProgID; CoTaskMemFree accepts the null pointer left
// then.
std::u16string ProgIdOf(REFCLSID clsid) {
    LPOLESTR text = nullptr;
    std::u16string prog_id;
    if (SUCCEEDED(ProgIDFromCLSID(clsid, &text)) && text) prog_id = text;
    CoTaskMemFree(text);
    return prog_id;
}

}  // namespace

// ---- CEventHandler -------------------------------------------------------------

HRESULT CEventHandler::Connect(IUnknown* executive) {
    CComQIPtr<IConnectionPointContainer> container(executive);
    if (!container) return E_NOINTERFACE;
    CComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(MorvaneLib::DIID__IGorsattEvents, &point);
    if (FAILED(hr)) return hr;
    // This lock keeps the advise and its cookie one step for Disconnect. Invoke takes only
    // owner_lock_, so an event that arrives meanwhile does not wait for it.
    std::lock_guard guard(lock_);
    DWORD cookie = 0;
    if (FAILED(hr = point->Advise(this, &cookie))) return hr;
    cookie_ = cookie;
    return S_OK;
}

void CEventHandler::Disconnect(IUnknown* executive) {
    std::lock_guard guard(lock_);
    // Makes a repeated call, or one without a successful Connect, do nothing.
    if (cookie_ == kNotConnected) return;
    CComQIPtr<IConnectionPointContainer> container(executive);
    CComPtr<IConnectionPoint> point;
    if (container && SUCCEEDED(container->FindConnectionPoint(MorvaneLib::DIID__IGorsattEvents, &point)))
        point->Unadvise(cookie_);
    // Forgotten even when the connection point could not be reached, so events may still come
    // afterwards; Detach is what keeps them from the owner.
    cookie_ = kNotConnected;
}

HRESULT CEventHandler::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The event interface is a dispinterface, with no methods beyond those of IDispatch, so one
    // pointer answers all three.
    if (riid != IUnknown::iid && riid != IDispatch::iid && riid != MorvaneLib::DIID__IGorsattEvents)
        return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
}

HRESULT CEventHandler::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
HRESULT CEventHandler::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT CEventHandler::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

ULONG CEventHandler::Release() {
    // The count is kept in a local because the object, refs_ included, may be gone by the return.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Waits for an Invoke in progress, which holds the same lock while it fires. Once this returns, no
// event touches the owner, even if others still hold references to the handler.
void CEventHandler::Detach() {
    std::lock_guard guard(owner_lock_);
    owner_ = nullptr;
}

HRESULT CEventHandler::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    std::lock_guard guard(owner_lock_);
    // A late event after Detach is accepted and dropped, as is one that kEventMap does not list.
    if (!owner_) return S_OK;
    for (const EventMapping& entry : kEventMap) {
        if (entry.executive == member) {
            owner_->FireEvent(entry.client);
            break;
        }
    }
    return S_OK;
}

// ---- CKvSCPIAccess -------------------------------------------------------------

CKvSCPIAccess::CKvSCPIAccess() = default;
CKvSCPIAccess::~CKvSCPIAccess() = default;

HRESULT CKvSCPIAccess::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IKvSCPIAccess::iid ? S_OK : S_FALSE;
}

HRESULT CKvSCPIAccess::BindExecutive() {
    HRESULT hr = CoGetObject(kExecutiveName, nullptr, IGorsatt::iid, reinterpret_cast<void**>(&m_pExecutive));
    if (FAILED(hr)) return hr;
    m_pEventHandler = new CEventHandler(this);
    if (FAILED(hr = m_pEventHandler->Connect(m_pExecutive))) {
        // Detach comes before Release, since the handler outlives this call if anyone else still
        // holds a reference to it.
        m_pEventHandler->Detach();
        m_pEventHandler->Release();
        m_pEventHandler = nullptr;
    }
    return hr;
}

HRESULT CKvSCPIAccess::FinalConstruct() try {
    const HRESULT hr = BindExecutive();
    if (SUCCEEDED(hr)) return S_OK;
    CComPtr<IErrorInfo> info;
    // Fetched at once, before another COM call can replace it. GetErrorInfo also clears the
    // thread's error object, so it has to be set again below if the client is to see it.
    GetErrorInfo(0, &info);
    // Comes from an executive that lacks IGorsatt or from one that offers no connection points;
    // both are reported as having no COM access.
    if (hr == E_NOINTERFACE) return ReportError(IClassFactory::iid, GorsattLib::KV_E_NO_COM_ACCESS);
    CComBSTR description;
    if (info && SUCCEEDED(info->GetDescription(&description)) && description.Length() > 0) {
        SetErrorInfo(0, info);
        return hr;
    }
    // No usable description: the text is made from the HRESULT. Detach hands the reference to
    // _com_error, which releases it.
    return ComErrorToErrorInfo(clsid, IClassFactory::iid, _com_error(hr, info.Detach()));
} catch (...) {
    return ReportError(IClassFactory::iid, E_UNEXPECTED);
}

// A client that lets its access go gives the executive up, as one that
// ends does: what it left (a message running, a response unread) is
// cleared, and the next controller is served at once.
void CKvSCPIAccess::FinalRelease() {
    // Only an access with a successful write clears the executive; one that merely read states
    // leaves another controller's work alone.
    if (m_bWrote && m_pExecutive) m_pExecutive->DeviceClear();
    if (!m_pEventHandler) return;
    // Disconnect stops new events, Detach waits out a running one and cuts the back pointer, and
    // only then is this object's reference given up.
    m_pEventHandler->Disconnect(m_pExecutive);
    m_pEventHandler->Detach();
    m_pEventHandler->Release();
    m_pEventHandler = nullptr;
}

void CKvSCPIAccess::FireEvent(DISPID dispid) {
    connection_point<GorsattLib::_IKvSCPIAccessEvents>().fire_each(dispid);
}

// Passes the result through and notes a successful write, on which FinalRelease decides whether to
// clear.
HRESULT CKvSCPIAccess::Wrote(HRESULT hr) {
    if (SUCCEEDED(hr)) m_bWrote = true;
    return hr;
}

// Takes the error object that the failed call left and names this class and interface as its
// source, keeping the description. Without one, a blank object is made; one that cannot be edited
// is passed on unchanged. The HRESULT stays the executive's own in each case.
HRESULT CKvSCPIAccess::Forwarded(HRESULT hr) {
    CComPtr<IErrorInfo> info;
    GetErrorInfo(0, &info);
    CComQIPtr<ICreateErrorInfo> edit(info);
    if (!info) {
        CComPtr<ICreateErrorInfo> made;
        if (FAILED(CreateErrorInfo(&made))) return hr;
        edit = made;
        info = CComQIPtr<IErrorInfo>(made);
    }
    if (edit) {
        edit->SetSource(ProgIdOf(clsid).c_str());
        edit->SetGUID(IKvSCPIAccess::iid);
    }
    SetErrorInfo(0, info);
    return hr;
}

// Runs `call` on the bound executive and lets no exception cross the COM boundary. Any success
// code, S_FALSE too, reaches the client as S_OK.
template <class Call>
HRESULT CKvSCPIAccess::Forward(Call call) try {
    if (!m_pExecutive) return ReportError(IKvSCPIAccess::iid, E_UNEXPECTED);
    const HRESULT hr = call(*m_pExecutive);
    return FAILED(hr) ? Forwarded(hr) : S_OK;
} catch (const _com_error& e) {
    return ComErrorToErrorInfo(clsid, IKvSCPIAccess::iid, e);
} catch (...) {
    return ReportError(IKvSCPIAccess::iid, E_UNEXPECTED);
}

HRESULT CKvSCPIAccess::DeviceClear() {
    return Forward([](IGorsatt& executive) { return executive.DeviceClear(); });
}

HRESULT CKvSCPIAccess::Initialize(LONG lTimeout) {
    return Forward([&](IGorsatt& executive) { return executive.Initialize(lTimeout); });
}

HRESULT CKvSCPIAccess::WriteBinary(SAFEARRAY** pData) {
    // Tested here because the lambda dereferences the pointer before the executive sees it.
    if (!pData) return ReportError(IKvSCPIAccess::iid, E_POINTER);
    return Forward([&](IGorsatt& executive) { return Wrote(executive.WriteBinary(*pData)); });
}

HRESULT CKvSCPIAccess::get_ReadBinary(SAFEARRAY** ppVal) {
    if (!ppVal) return ReportError(IKvSCPIAccess::iid, E_POINTER);
    return Forward([&](IGorsatt& executive) { return executive.get_ReadBinary(ppVal); });
}

HRESULT CKvSCPIAccess::get_StatusByte(BYTE* pVal) {
    if (!pVal) return ReportError(IKvSCPIAccess::iid, E_POINTER);
    return Forward([&](IGorsatt& executive) { return executive.get_StatusByte(pVal); });
}

HRESULT CKvSCPIAccess::get_RemoteState(VARIANT_BOOL* pVal) {
    if (!pVal) return ReportError(IKvSCPIAccess::iid, E_POINTER);
    return Forward([&](IGorsatt& executive) { return executive.get_RemoteState(pVal); });
}

HRESULT CKvSCPIAccess::put_RemoteState(VARIANT_BOOL newVal) {
    return Forward([&](IGorsatt& executive) { return executive.put_RemoteState(newVal); });
}

HRESULT CKvSCPIAccess::get_LockoutState(VARIANT_BOOL* pVal) {
    if (!pVal) return ReportError(IKvSCPIAccess::iid, E_POINTER);
    return Forward([&](IGorsatt& executive) { return executive.get_LockoutState(pVal); });
}

HRESULT CKvSCPIAccess::put_LockoutState(VARIANT_BOOL newVal) {
    return Forward([&](IGorsatt& executive) { return executive.put_LockoutState(newVal); });
}

// The text goes out as exactly the bytes that its characters convert to:
// nothing after them, no terminator.
HRESULT CKvSCPIAccess::Write(BSTR data) {
    return Forward([&](IGorsatt& executive) {
        // SysStringLen gives 0 for a null BSTR, so null and empty text both send an array of no
        // bytes. Embedded zero characters count as text.
        const int length = static_cast<int>(SysStringLen(data));
        // The first conversion only measures. Passing the length instead of -1 keeps the
        // terminator out: "*IDN?" gives 5 bytes, not 6.
        const int count = length > 0 ? WideCharToMultiByte(CP_ACP, 0, data, length, nullptr, 0, nullptr, nullptr) : 0;
        if (length > 0 && count <= 0) throw _com_error(E_INVALIDARG);
        // Converted straight into the array the executive is given.
        ByteArray message;
        message.Create(static_cast<ULONG>(count));
        if (count > 0) WideCharToMultiByte(CP_ACP, 0, data, length, message.Data(), count, nullptr, nullptr);
        return Wrote(executive.WriteBinary(message.Get()));
    });
}

// The string holds as many characters as the response's bytes convert to.
HRESULT CKvSCPIAccess::get_Read(BSTR* pVal) {
    if (!pVal) return ReportError(IKvSCPIAccess::iid, E_POINTER);
    *pVal = nullptr;
    return Forward([&](IGorsatt& executive) {
        SAFEARRAY* received = nullptr;
        const HRESULT hr = executive.get_ReadBinary(&received);
        if (FAILED(hr)) return hr;
        ByteArray response;
        // From here the wrapper owns the received array, so each throw below still frees it. A
        // null array from a successful read is refused here.
        response.Attach(received);
        const int size = static_cast<int>(response.Count());
        const int count = size > 0 ? MultiByteToWideChar(CP_ACP, 0, response.Data(), size, nullptr, 0) : 0;
        // Bytes that convert to no characters are an error, whereas an empty response is valid and
        // yields an empty, non-null string.
        if (count < 0 || (size > 0 && count == 0)) throw _com_error(E_UNEXPECTED);
        // Reserves `count` characters and a terminator without filling them; the second conversion
        // writes the text. Nothing after this allocation throws, so the string cannot leak before
        // the client gets it.
        BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(count));
        if (!text) throw _com_error(E_OUTOFMEMORY);
        if (count > 0) MultiByteToWideChar(CP_ACP, 0, response.Data(), size, text, count);
        *pVal = text;
        return S_OK;
    });
}

}  // namespace quor::remote
