#pragma once
// One input of the relay's bounded random test and of its fuzzer: the
// first byte picks the target (a binary command, a response, a text
// command or the program's command line); the rest describes a VARIANT
// (its type word as given, and an array of 0 to 3 dimensions with their
// lower bounds and counts, of one of several element types, filled from
// the remaining bytes, or no array at all), a text, or command-line words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "tools/automation_relay/uvarin_host.h"
#include "tools/automation_relay/uvarin_object.h"

namespace relay_fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::string rest() {
        std::string left(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return left;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

inline constexpr VARTYPE kElementTypes[] = {VT_UI1, VT_I1, VT_I2, VT_I4, VT_R8, VT_BSTR, VT_VARIANT, VT_BOOL};

// The array the input describes (the caller destroys it), or null.
inline SAFEARRAY* make_array(Input& input) {
    const UINT dims = input.byte() % 4;
    if (dims == 0) return nullptr;
    const VARTYPE element = kElementTypes[input.byte() % std::size(kElementTypes)];
    SAFEARRAYBOUND bounds[3];
    for (UINT d = 0; d < dims; ++d) {
        bounds[d].lLbound = static_cast<std::int16_t>(input.word());
        bounds[d].cElements = input.byte() % 40;
    }
    SAFEARRAY* array = SafeArrayCreate(element, dims, bounds);
    if (!array) return nullptr;
    if (element != VT_BSTR && element != VT_VARIANT) {
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
            std::size_t bytes = array->cbElements;
            for (UINT d = 0; d < dims; ++d) bytes *= bounds[d].cElements;
            const std::string fill = input.rest();
            std::memcpy(data, fill.data(), std::min(bytes, fill.size()));
            SafeArrayUnaccessData(array);
        }
    }
    return array;
}

// Feeds one input to `relay` (and, for command-line words, to the parser).
inline void exercise(UvarinObject* relay, const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    const std::uint8_t target = input.byte() % 4;
    if (target == 2) {
        const std::string bytes = input.rest();
        CComBSTR command;
        command.Attach(SysAllocStringLen(nullptr, static_cast<UINT>(bytes.size() / 2)));
        if (command.m_str) std::memcpy(command.m_str, bytes.data(), (bytes.size() / 2) * 2);
        relay->ExecuteAsyncCommand(command);
        relay->OperationComplete();
        return;
    }
    if (target == 3) {
        uvarin::ParseCommandLine(input.rest());
        return;
    }
    VARIANT value;
    VariantInit(&value);
    value.vt = input.word();
    SAFEARRAY* array = make_array(input);
    value.parray = array;
    if (target == 0) {
        relay->ExecuteAsyncBinaryCommand(value);
        relay->OperationComplete();
    } else {
        relay->ResponseAvailable(value);
    }
    if (array) SafeArrayDestroy(array);
}

}  // namespace relay_fuzz
