#pragma once
// CSafeArrayT: the owner of a one-dimensional Automation safe array, over
// its element type. The usual use: assign the elements, Detach, and put the
// array into a VARIANT of type VT_ARRAY | vt, which then owns it.
//
// Every failing system call raises a COM error (_com_error) with its
// HRESULT: a failed creation E_OUTOFMEMORY, a resize without an array
// E_POINTER. After a raise the wrapper is as the failed step left it.
//
// Elements that own something (BSTR, VARIANT, interfaces) are copied deeply
// into the array: the array owns its copies, the caller keeps its own.
#include <cstring>
#include <type_traits>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/safearray.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace quor::remote {

template <class T>
struct SafeArrayElement;
template <>
struct SafeArrayElement<BYTE> : std::integral_constant<VARTYPE, VT_UI1> {};
template <>
struct SafeArrayElement<SHORT> : std::integral_constant<VARTYPE, VT_I2> {};
template <>
struct SafeArrayElement<LONG> : std::integral_constant<VARTYPE, VT_I4> {};
template <>
struct SafeArrayElement<FLOAT> : std::integral_constant<VARTYPE, VT_R4> {};
template <>
struct SafeArrayElement<DOUBLE> : std::integral_constant<VARTYPE, VT_R8> {};
template <>
struct SafeArrayElement<BSTR> : std::integral_constant<VARTYPE, VT_BSTR> {};
template <>
struct SafeArrayElement<IDispatch*> : std::integral_constant<VARTYPE, VT_DISPATCH> {};
template <>
struct SafeArrayElement<VARIANT> : std::integral_constant<VARTYPE, VT_VARIANT> {};
template <>
struct SafeArrayElement<IUnknown*> : std::integral_constant<VARTYPE, VT_UNKNOWN> {};

template <class T>
class CSafeArrayT {
public:
    static constexpr VARTYPE kVarType = SafeArrayElement<T>::value;
    static constexpr bool kOwnsElements = std::is_same_v<T, BSTR> || std::is_same_v<T, VARIANT> || std::is_pointer_v<T>;

    CSafeArrayT() = default;
    ~CSafeArrayT() {
        try {
            Destroy();
        } catch (const _com_error&) {
        }
    }
    CSafeArrayT(const CSafeArrayT&) = delete;
    CSafeArrayT& operator=(const CSafeArrayT&) = delete;

    // Makes the array hold exactly these `count` elements.
    void Assign(const T* source, ULONG count) {
        if (!array_)
            Create(count, 0);
        else if (ElementCount() != count)
            Redim(count);
        if (count == 0) return;
        AccessData();
        T* target = static_cast<T*>(data_);
        if constexpr (kOwnsElements) {
            for (ULONG i = 0; i < count; ++i) CopyElement(target[i], source[i]);
        } else {
            std::memcpy(target, source, sizeof(T) * count);
        }
    }

    // Hands the array to the caller, who then owns it; the wrapper is empty.
    [[nodiscard]] SAFEARRAY* Detach() {
        UnaccessData();
        SAFEARRAY* array = array_;
        array_ = nullptr;
        return array;
    }

    void Destroy() {
        UnaccessData();
        SAFEARRAY* array = array_;
        array_ = nullptr;
        if (array && owned_) Check(SafeArrayDestroy(array));
    }

    // A new array of `count` elements from `lower_bound`, locked.
    void Create(ULONG count, LONG lower_bound) {
        Destroy();
        array_ = SafeArrayCreateVector(kVarType, lower_bound, count);
        if (!array_) _com_issue_error(E_OUTOFMEMORY);
        owned_ = true;
        AccessData();
    }

    // Resizes the one dimension to `count` elements, keeping its lower bound.
    void Redim(ULONG count) {
        if (!array_) _com_issue_error(E_POINTER);
        UnaccessData();
        LONG lower_bound = 0;
        Check(SafeArrayGetLBound(array_, 1, &lower_bound));
        SAFEARRAYBOUND bound{count, lower_bound};
        Check(SafeArrayRedim(array_, &bound));
        AccessData();
    }

    void AccessData() {
        if (data_ || !array_) return;
        void* data = nullptr;
        Check(SafeArrayAccessData(array_, &data));
        data_ = data;
    }

    void UnaccessData() {
        if (!data_) return;
        if (!array_) _com_issue_error(E_POINTER);
        data_ = nullptr;
        Check(SafeArrayUnaccessData(array_));
    }

    VARTYPE GetVarType() const noexcept { return kVarType; }
    SAFEARRAY* GetArray() const noexcept { return array_; }
    // The elements while the data is locked, else null.
    T* GetData() const noexcept { return static_cast<T*>(data_); }

private:
    static void Check(HRESULT result) {
        if (FAILED(result)) _com_issue_error(result);
    }
    ULONG ElementCount() const noexcept { return array_->rgsabound[0].cElements; }

    static void CopyElement(T& target, const T& source) {
        if constexpr (std::is_same_v<T, BSTR>) {
            BSTR copy = source ? SysAllocStringLen(source, SysStringLen(source)) : nullptr;
            if (source && !copy) _com_issue_error(E_OUTOFMEMORY);
            SysFreeString(target);
            target = copy;
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            Check(VariantCopy(&target, &source));
        } else {
            if (source) source->AddRef();
            if (target) target->Release();
            target = source;
        }
    }

    SAFEARRAY* array_ = nullptr;
    void* data_ = nullptr;
    bool owned_ = true;
};

}  // namespace quor::remote
