#pragma once
// IPersistStreamInit over a framed stream: the signature text with its
// length and terminating NUL, a major and a minor version (little-endian
// 32-bit words), then what the class's hooks write and read. A stream of
// another signature, another major or a newer minor is refused with
// CS_E_INVALID_VERSION; an older minor is accepted and kept for the class.
#include <string>

#include "instruments/pmd/helpers/stream_count.h"
#include "platform/com/object.h"
#include "platform/com/stream.h"

namespace SelvarTools {

inline constexpr HRESULT CS_E_INVALID_VERSION = static_cast<HRESULT>(0x80040167);

inline HRESULT WriteStreamWord(IStream* stream, ULONG value) {
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                           static_cast<BYTE>(value >> 24)};
    return stream->Write(bytes, sizeof bytes, nullptr);
}

// The frame, written and checked one field at a time; `length` counts the
// signature's terminating NUL. Inline: it is most of what a Save does.
inline HRESULT SaveStreamHeader(IStream* stream, const char* signature, ULONG length, ULONG major, ULONG minor) {
    if (!stream) return E_POINTER;
    HRESULT hr = WriteStreamWord(stream, length);
    if (SUCCEEDED(hr)) hr = stream->Write(signature, length, nullptr);
    if (SUCCEEDED(hr)) hr = WriteStreamWord(stream, major);
    if (SUCCEEDED(hr)) hr = WriteStreamWord(stream, minor);
    return hr;
}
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
        const char* signature = GetSignature();
        const HRESULT header = SaveStreamHeader(stream, signature, SignatureLength(signature), Major, Minor);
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

private:
    // strlen + 1. When the hook answered T's own text, its length is that
    // of T's text as the compiler sees it: a literal's is known when
    // compiling, which spares the frame a strlen at every Save.
    ULONG SignatureLength(const char* signature) {
        const char* own = static_cast<T*>(this)->T::GetSignature();
        if (signature == own) return static_cast<ULONG>(std::char_traits<char>::length(own)) + 1;
        return static_cast<ULONG>(std::char_traits<char>::length(signature)) + 1;
    }

protected:
    LONG m_lLoadedMinor = 0;
};

}  // namespace SelvarTools
