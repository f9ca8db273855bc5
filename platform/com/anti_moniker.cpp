/*
 * Implements the anti-moniker, which in COM cancels the moniker before it in a composite. The
 * object has no state: its stream form is a fixed four-byte little-endian step count, which Load
 * only checks. Behaviour not overridden here comes from MonikerBase, and other code recognises the
 * object through IsSystemMoniker, not by its C++ type.
 */
#include "platform/com/anti_moniker.h"

#include <cstring>

#include "platform/com/task_memory.h"

namespace {

// sizeof includes the terminator, so copying its 8 bytes yields a complete string.
constexpr char16_t kAntiName[] = u"\\..";
constexpr DWORD kSteps = 1;

class AntiMoniker : public quor::com::ComObject<AntiMoniker, quor::com::MonikerBase> {
public:
    HRESULT GetClassID(CLSID* id) override {
        if (!id) return E_POINTER;
        *id = CLSID_AntiMoniker;
        return S_OK;
    }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_INVALIDARG;
        BYTE form[4] = {};
        ULONG read = 0;
        const HRESULT hr = stream->Read(form, sizeof form, &read);
        if (FAILED(hr)) return hr;
        // The top byte is widened to DWORD first, since shifting it as an int could reach the sign
        // bit.
        const DWORD steps = form[0] | form[1] << 8 | form[2] << 16 | static_cast<DWORD>(form[3]) << 24;
        // The length check matters because form starts zeroed: a stream holding the single byte 1
        // would otherwise pass as a step count of 1.
        return read == sizeof form && steps == kSteps ? S_OK : E_UNEXPECTED;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_INVALIDARG;
        const BYTE form[4] = {static_cast<BYTE>(kSteps), 0, 0, 0};
        return stream->Write(form, sizeof form, nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // Must match the number of bytes that Save writes.
        size->QuadPart = 4;
        return S_OK;
    }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (!name) return E_POINTER;
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(sizeof kAntiName));
        if (!*name) return E_OUTOFMEMORY;
        std::memcpy(*name, kAntiName, sizeof kAntiName);
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) override {
        if (eaten) *eaten = 0;
        if (out) *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT IsSystemMoniker(DWORD* kind) override {
        if (!kind) return E_POINTER;
        *kind = MKSYS_ANTIMONIKER;
        return S_OK;
    }
};

}  // namespace

HRESULT CreateAntiMoniker(IMoniker** moniker) {
    if (!moniker) return E_INVALIDARG;
    *moniker = nullptr;
    CComPtr<AntiMoniker> anti;
    const HRESULT hr = AntiMoniker::CreateInstance(&anti);
    if (FAILED(hr)) return hr;
    *moniker = anti.Detach();
    return S_OK;
}

namespace quor::com {

// A null moniker, or one whose IsSystemMoniker does not answer S_OK, counts as not being an
// anti-moniker.
bool is_anti_moniker(IMoniker* moniker) {
    DWORD kind = MKSYS_NONE;
    return moniker && moniker->IsSystemMoniker(&kind) == S_OK && kind == MKSYS_ANTIMONIKER;
}

}  // namespace quor::com
