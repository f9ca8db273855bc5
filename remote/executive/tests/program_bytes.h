#pragma once
// Program messages through the executive's SCPI access (IGorsatt): the
// message as a vector of bytes, the response read back as text.
#include <cstring>
#include <string>

#include "platform/com/safearray.h"
#include "remote/executive/telemand_interfaces.h"

namespace quor::remote::testing {

inline SAFEARRAY* ProgramBytes(const std::string& text) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(text.size()));
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    SafeArrayUnaccessData(array);
    return array;
}

// The bytes of a response, which is destroyed.
inline std::string ResponseText(SAFEARRAY* array) {
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::string text(static_cast<const char*>(data), array->rgsabound[0].cElements);
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
    return text;
}

struct SafeArrayHolder {
    explicit SafeArrayHolder(SAFEARRAY* a) : array(a) {}
    ~SafeArrayHolder() { SafeArrayDestroy(array); }
    SafeArrayHolder(const SafeArrayHolder&) = delete;
    SafeArrayHolder& operator=(const SafeArrayHolder&) = delete;
    SAFEARRAY* array;
};

// Writes the message and reads its response; a failed write or read gives
// "<hr>" with its HRESULT.
inline std::string Ask(MorvaneLib::IGorsatt* access, const std::string& message) {
    SafeArrayHolder request(ProgramBytes(message));
    HRESULT hr = access->WriteBinary(request.array);
    SAFEARRAY* response = nullptr;
    if (SUCCEEDED(hr)) hr = access->get_ReadBinary(&response);
    return SUCCEEDED(hr) ? ResponseText(response) : "<" + std::to_string(hr) + ">";
}

}  // namespace quor::remote::testing
