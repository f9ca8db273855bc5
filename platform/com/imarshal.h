#pragma once
// IMarshal: an object that marshals itself. GetUnmarshalClass names the
// class whose new object reads the data back; MarshalInterface writes the
// data to a stream; UnmarshalInterface, on that new object, reads it and
// hands out the asked interface.
#include "platform/com/stream.h"

// Destination contexts (the `dest_context` arguments).
inline constexpr DWORD MSHCTX_LOCAL = 0;
inline constexpr DWORD MSHCTX_NOSHAREDMEM = 1;
inline constexpr DWORD MSHCTX_DIFFERENTMACHINE = 2;
inline constexpr DWORD MSHCTX_INPROC = 3;

// Why the data is marshalled (the `flags` arguments).
inline constexpr DWORD MSHLFLAGS_NORMAL = 0;
inline constexpr DWORD MSHLFLAGS_TABLESTRONG = 1;
inline constexpr DWORD MSHLFLAGS_TABLEWEAK = 2;

struct IMarshal : IUnknown {
    static constexpr IID iid = "{00000003-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT GetUnmarshalClass(REFIID riid, void* object, DWORD dest_context, void* dest_context_data,
                                      DWORD flags, CLSID* clsid) = 0;
    virtual HRESULT GetMarshalSizeMax(REFIID riid, void* object, DWORD dest_context, void* dest_context_data,
                                      DWORD flags, DWORD* size) = 0;
    virtual HRESULT MarshalInterface(IStream* stream, REFIID riid, void* object, DWORD dest_context,
                                     void* dest_context_data, DWORD flags) = 0;
    virtual HRESULT UnmarshalInterface(IStream* stream, REFIID riid, void** object) = 0;
    virtual HRESULT ReleaseMarshalData(IStream* stream) = 0;
    virtual HRESULT DisconnectObject(DWORD reserved) = 0;

protected:
    ~IMarshal() = default;
};

inline constexpr const IID& IID_IMarshal = IMarshal::iid;
