#pragma once
// Streams and stream persistence: ISequentialStream, IStream, IPersist,
// IPersistStream and IPersistStreamInit, memory and file streams, and the
// helpers that save an object with its class id in front.
//
// Both kinds of stream may be used from any thread. A clone shares the
// bytes (or the file) and starts at the same position, then seeks on its
// own. LockRegion and UnlockRegion are not offered (STG_E_INVALIDFUNCTION);
// Commit and Revert have nothing to do (S_OK). Read returns S_OK with fewer
// bytes at the end of the stream.
#include <string_view>
#include <vector>

#include "platform/com/unknown.h"

// STGM modes.
inline constexpr DWORD STGM_READ = 0x0;
inline constexpr DWORD STGM_WRITE = 0x1;
inline constexpr DWORD STGM_READWRITE = 0x2;
inline constexpr DWORD STGM_SHARE_DENY_NONE = 0x40;
inline constexpr DWORD STGM_SHARE_DENY_READ = 0x30;
inline constexpr DWORD STGM_SHARE_DENY_WRITE = 0x20;
inline constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x10;
inline constexpr DWORD STGM_FAILIFTHERE = 0x0;
inline constexpr DWORD STGM_CREATE = 0x1000;

// Seek origins.
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

// STATSTG.type values and Stat flags.
inline constexpr DWORD STGTY_STORAGE = 1;
inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STGTY_LOCKBYTES = 3;
inline constexpr DWORD STGTY_PROPERTY = 4;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

inline constexpr DWORD STGC_DEFAULT = 0;

// glibc's <fcntl.h> has a macro of this name (an old mandatory-lock flag).
#undef LOCK_WRITE
inline constexpr DWORD LOCK_WRITE = 1;
inline constexpr DWORD LOCK_EXCLUSIVE = 2;
inline constexpr DWORD LOCK_ONLYONCE = 4;

inline constexpr HRESULT OLE_E_BLANK = hr(0x80040007);

struct STATSTG {
    LPOLESTR pwcsName;  // task memory (CoTaskMemFree); null with STATFLAG_NONAME
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : IUnknown {
    static constexpr IID iid = "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}"_guid;
    virtual HRESULT Read(void* buffer, ULONG size, ULONG* read) = 0;
    virtual HRESULT Write(const void* buffer, ULONG size, ULONG* written) = 0;

protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    static constexpr IID iid = "{0000000C-0000-0000-C000-000000000046}"_guid;
    using base = ISequentialStream;
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lock_type) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lock_type) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;

protected:
    ~IStream() = default;
};
using LPSTREAM = IStream*;

struct IPersist : IUnknown {
    static constexpr IID iid = "{0000010C-0000-0000-C000-000000000046}"_guid;
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

struct IPersistStream : IPersist {
    static constexpr IID iid = "{00000109-0000-0000-C000-000000000046}"_guid;
    using base = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;

protected:
    ~IPersistStream() = default;
};
using LPPERSISTSTREAM = IPersistStream*;

struct IPersistStreamInit : IPersist {
    static constexpr IID iid = "{7FD52380-4E07-101B-AE2D-08002B2EC713}"_guid;
    using base = IPersist;
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

inline constexpr const IID& IID_ISequentialStream = ISequentialStream::iid;
inline constexpr const IID& IID_IStream = IStream::iid;
inline constexpr const IID& IID_IPersist = IPersist::iid;
inline constexpr const IID& IID_IPersistStream = IPersistStream::iid;
inline constexpr const IID& IID_IPersistStreamInit = IPersistStreamInit::iid;

// A new, empty memory stream. Only a null `global` is taken (there is no
// global memory here; E_INVALIDARG otherwise); the stream always owns its
// bytes, whatever `delete_on_release` says.
HRESULT CreateStreamOnHGlobal(HANDLE global, BOOL delete_on_release, LPSTREAM* stream);

// A stream on a file, named by a Windows path inside the machine root.
// `mode`: STGM_READ, STGM_WRITE or STGM_READWRITE, with STGM_CREATE to make
// or empty the file; without it the file must exist. Share flags are
// accepted and not enforced. Errors are HRESULT_FROM_WIN32 codes
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_INVALID_NAME for a path that leaves the machine root).
HRESULT SHCreateStreamOnFileW(LPCWSTR file, DWORD mode, LPSTREAM* stream);

// The class id as 16 bytes: Data1, Data2, Data3 little-endian, then Data4.
// ReadClassStm gives STG_E_READFAULT when fewer than 16 bytes remain.
HRESULT WriteClassStm(IStream* stream, REFCLSID clsid);
HRESULT ReadClassStm(IStream* stream, CLSID* clsid);

// The object's class id, then its own data (Save with clear-dirty TRUE).
// OLE_E_BLANK for a null object.
HRESULT OleSaveToStream(IPersistStream* object, IStream* stream);
// Reads the class id, creates that class (CoCreateInstance, server
// contexts), loads it through IPersistStream and hands out `riid`.
HRESULT OleLoadFromStream(IStream* stream, REFIID riid, void** object);

namespace quor::com {

// The largest memory stream (1 GiB); growing past it gives STG_E_MEDIUMFULL.
inline constexpr ULONGLONG kMemoryStreamMaxBytes = 0x40000000ull;

// A memory stream that starts with `initial`, positioned at its start.
HRESULT create_memory_stream(IStream** stream, std::vector<BYTE> initial = {});

// A file stream over a UTF-8 Windows path (see SHCreateStreamOnFileW).
HRESULT create_file_stream(std::string_view windows_path, DWORD mode, IStream** stream);

// Every byte of `stream` from its start to its end, leaving its position as
// it was. Any IStream works; STG_E_MEDIUMFULL past kMemoryStreamMaxBytes.
HRESULT stream_bytes(IStream* stream, std::vector<BYTE>& bytes);

}  // namespace quor::com
