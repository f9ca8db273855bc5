#pragma once
// Creates an executive object without COM activation: constructed on the
// heap, FinalConstruct run, handed back with a reference count of 0 (the
// caller's first reference owns it). A failing FinalConstruct destroys the
// object and throws ECOMError through the contract check "p->FinalConstruct()".
#include <new>

#include "ErrorHandling/Common/contract.h"

namespace quor::remote {

template <class T>
class InternalComCreator {
public:
    template <class... Args>
    static T* Create(Args&&... args) {
        T* p = new (std::nothrow) T(std::forward<Args>(args)...);
        if (!p) return nullptr;
        try {
            DBC_CHECK_HRESULT_TEXT(p->FinalConstruct(), "p->FinalConstruct()");
        } catch (...) {
            // One reference taken and dropped destroys the half-built object.
            p->AddRef();
            p->Release();
            throw;
        }
        return p;
    }
};

}  // namespace quor::remote
