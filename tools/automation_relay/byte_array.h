#pragma once
// The relay's scoped owner of a byte array: the array, its data while
// locked, and whether it frees the array at the end.
#include "platform/com/safearray.h"

class CByteArray {
public:
    // An array of someone else's, borrowed (never freed here).
    explicit CByteArray(SAFEARRAY* borrowed = nullptr) noexcept : array_(borrowed) {}
    ~CByteArray();
    CByteArray(const CByteArray&) = delete;
    CByteArray& operator=(const CByteArray&) = delete;

    // A new array of `count` unsigned bytes from `lower_bound`, owned.
    HRESULT Create(ULONG count, LONG lower_bound);
    HRESULT Lock();
    void Unlock() noexcept;

    SAFEARRAY* get() const noexcept { return array_; }
    BYTE* data() const noexcept { return data_; }

private:
    SAFEARRAY* array_;
    BYTE* data_ = nullptr;
    bool owner_ = false;
};
