#pragma once
// One property exchange serving load, save and reset of a control.
//
// Stream layout (ours): the version record (32-bit), then each property in
// exchange order as a type byte and its value, little-endian, field by
// field: short 2 bytes, long and colour 4, boolean 4 (0 or 1), string a
// 32-bit byte count and that many UTF-8 bytes. Data that ends at a
// property's start lacks the rest (they take their defaults); data that
// ends inside one, announces more than remains, or holds another type
// fails the load.
//
// Through a property bag each property is a named value (the version is
// "_Version"): a missing name takes its default, a value that does not
// convert to the property's type fails the load.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win/wintypes.h"

struct IPropertyBag;

namespace quor::controls {

enum class ExchangeMode { kLoad, kSave, kReset };

// A load of data whose version the control does not know (STG_E_OLDFORMAT).
inline constexpr HRESULT kUnknownVersion = static_cast<HRESULT>(0x80030104);

inline constexpr DWORD MakeVersion(WORD major, WORD minor) { return (DWORD{major} << 16) | minor; }

class PropExchange {
public:
    // Saving or resetting.
    explicit PropExchange(ExchangeMode mode) : mode_(mode) {}
    // Loading `data`.
    explicit PropExchange(std::vector<BYTE> data) : mode_(ExchangeMode::kLoad), data_(std::move(data)) {}
    // Loading from or saving to `bag`.
    PropExchange(ExchangeMode mode, IPropertyBag* bag) : mode_(mode), bag_(bag) {}

    ExchangeMode Mode() const { return mode_; }
    bool Loading() const { return mode_ == ExchangeMode::kLoad; }
    // The version of the data (`current` when saving or resetting); false
    // when a load fails.
    bool Version(DWORD& version, DWORD current);
    bool Short(const char16_t* name, SHORT& value, SHORT fallback);
    bool Long(const char16_t* name, LONG& value, LONG fallback);
    bool Color(const char16_t* name, DWORD& value, DWORD fallback);
    bool Bool(const char16_t* name, bool& value, bool fallback);
    bool String(const char16_t* name, std::u16string& value, const std::u16string& fallback);

    // Makes the load fail with `result` (the first failure stays); false.
    bool Refuse(HRESULT result) { return Fail(result); }
    // The failure of the load so far (S_OK while none).
    HRESULT Result() const { return result_; }
    const std::vector<BYTE>& Data() const { return data_; }

private:
    enum Type : BYTE { kShort = 1, kLong = 2, kColor = 3, kBool = 4, kString = 5 };
    // Loading: the next field's value as an unsigned number of `bytes`;
    // false at the end (the default applies) or on a failure.
    bool Read(Type type, int bytes, uint32_t& value);
    void Write(Type type, int bytes, uint32_t value);
    bool Number(const char16_t* name, Type type, int bytes, uint32_t& value, uint32_t fallback);
    // The bag's value of `name` as `type`; false when missing or failed.
    bool BagRead(const char16_t* name, Type type, uint32_t& value, std::u16string* text);
    void BagWrite(const char16_t* name, Type type, uint32_t value, const std::u16string* text);
    bool ReadBytes(std::size_t count, uint32_t& value);
    bool Fail(HRESULT result);

    ExchangeMode mode_;
    std::vector<BYTE> data_;
    IPropertyBag* bag_ = nullptr;
    std::size_t position_ = 0;
    HRESULT result_ = S_OK;
};

}  // namespace quor::controls
