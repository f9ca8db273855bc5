#pragma once
// IPersistStreamInit over a framed stream: the signature text with its
// length and terminating NUL, a major and a minor version (little-endian
// 32-bit words), then what the class's hooks write and read. A stream of
// another signature, another major or a newer minor is refused with
// CS_E_INVALID_VERSION; an older minor is accepted and kept for the class.
#include "instruments/pmd/helpers/stream_count.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"

namespace SelvarTools {

inline constexpr HRESULT CS_E_INVALID_VERSION = static_cast<HRESULT>(0x80040167);

// The frame, written and checked one field at a time.
HRESULT SaveStreamHeader(IStream* stream, const char* signature, ULONG major, ULONG minor);
// Checks the frame; on success *loaded_minor is the minor version read.
HRESULT LoadStreamHeader(IStream* stream, const char* signature, ULONG major, ULONG minor, LONG* loaded_minor);

template <class T, ULONG Major, ULONG Minor>
class TIPersistStreamInitImpl : public IPersistStreamInit {
public:
    using com_interfaces = quor::com::interfaces<IPersistStreamInit>;

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = T::clsid;
        return S_OK;
    }
    HRESULT IsDirty() override { return IsDataDirty() ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override {
        LONG minor = 0;
        const HRESULT header = LoadStreamHeader(stream, GetSignature(), Major, Minor, &minor);
        if (FAILED(header)) return header;
        m_lLoadedMinor = minor;
        const HRESULT loaded = LoadData(stream);
        if (SUCCEEDED(loaded)) SetDirty(false);
        return loaded;
    }
    HRESULT Save(IStream* stream, BOOL clear_dirty) override {
        const HRESULT header = SaveStreamHeader(stream, GetSignature(), Major, Minor);
        if (FAILED(header)) return header;
        const HRESULT saved = SaveData(stream, clear_dirty);
        if (SUCCEEDED(saved) && clear_dirty) SetDirty(false);
        return saved;
    }
    // The exact size of what Save writes now: Save itself into a counter.
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        CStreamCount counter;
        static_cast<IPersistStreamInit*>(this)->Save(&counter, FALSE);
        size->QuadPart = counter.count();
        return S_OK;
    }
    HRESULT InitNew() override { return S_OK; }

    virtual const char* GetSignature() { return "PERSISTENT"; }
    virtual void SetDirty(bool) {}
    virtual bool IsDataDirty() { return true; }
    virtual HRESULT LoadData(IStream*) { return S_OK; }
    virtual HRESULT SaveData(IStream*, BOOL) { return S_OK; }

    LONG loaded_minor() const noexcept { return m_lLoadedMinor; }

protected:
    ~TIPersistStreamInitImpl() = default;
    LONG m_lLoadedMinor = 0;
};

}  // namespace SelvarTools
