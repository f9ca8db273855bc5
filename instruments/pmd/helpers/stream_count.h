#pragma once
// An IStream that stores nothing and counts the bytes written to it: what
// a Save would write, measured by running it. It lives on its user's stack.
#include "platform/com/stream.h"

namespace SelvarTools {

class CStreamCount final : public IStream {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT Read(void*, ULONG, ULONG*) override { return S_OK; }
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER) override { return S_OK; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return S_OK; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    HRESULT Stat(STATSTG*, DWORD) override { return S_OK; }
    HRESULT Clone(IStream**) override { return S_OK; }

    ULONGLONG count() const noexcept { return count_; }

private:
    ULONGLONG count_ = 0;
};

}  // namespace SelvarTools
