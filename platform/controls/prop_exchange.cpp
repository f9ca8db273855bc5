/*
 * Moves a control's properties between its variables and either a byte stream or a property bag,
 * with one call per property serving load, save and reset. The typed methods turn each value into
 * an unsigned 32-bit number and pass it to Number, which picks the direction and the medium;
 * strings take their own path. A load is sequential, so the calls must come in the order of the
 * save, Version first. The first failure is kept in result_ and makes the later property loads
 * fail as well, while a missing value only brings in its default.
 */
#include "platform/controls/prop_exchange.h"

#include "platform/com/bstr.h"
#include "platform/com/ccomvariant.h"
#include "platform/com/hresult.h"
#include "platform/controls/property_bag.h"

namespace quor::controls {

namespace {

constexpr char16_t kVersionName[] = u"_Version";

// The numbers are those of the private enum PropExchange::Type and must stay in step with it. Long
// and colour share the default, VT_I4.
VARTYPE VariantTypeOf(BYTE type) {
    switch (type) {
        case 1: return VT_I2;
        case 4: return VT_BOOL;
        case 5: return VT_BSTR;
        default: return VT_I4;
    }
}

}  // namespace

// Returning false lets a caller record the failure and leave in one statement.
bool PropExchange::Fail(HRESULT result) {
    if (result_ == S_OK) result_ = result;
    return false;
}

bool PropExchange::ReadBytes(std::size_t count, uint32_t& value) {
    // position_ never passes the end, so the subtraction cannot wrap. A failed read leaves the
    // position where it was.
    if (data_.size() - position_ < count) return Fail(STG_E_READFAULT);
    value = 0;
    // The lowest byte comes first: 34 12 gives 0x34 | 0x12 << 8 = 0x1234. A count above 4 would
    // shift past the 32 bits.
    for (std::size_t i = 0; i < count; ++i) value |= uint32_t{data_[position_ + i]} << (8 * i);
    position_ += count;
    return true;
}

bool PropExchange::Read(Type type, int bytes, uint32_t& value) {
    // The end of the data counts as a missing property only here, before the type byte; once that
    // byte is read, a shortage is a failure.
    if (result_ != S_OK || position_ == data_.size()) return false;
    uint32_t tag = 0;
    if (!ReadBytes(1, tag)) return false;
    if (tag != type) return Fail(DISP_E_TYPEMISMATCH);
    return ReadBytes(bytes, value);
}

void PropExchange::Write(Type type, int bytes, uint32_t value) {
    data_.push_back(type);
    for (int i = 0; i < bytes; ++i) data_.push_back(static_cast<BYTE>(value >> (8 * i)));
}

bool PropExchange::BagRead(const char16_t* name, Type type, uint32_t& value, std::u16string* text) {
    if (result_ != S_OK) return false;
    CComVariant read;
    // The value is zeroed before the type is set, so that a variant marked VT_BSTR holds a null
    // string and not leftover bits.
    read.llVal = 0;
    read.vt = VariantTypeOf(type);
    const HRESULT result = bag_->Read(name, &read, nullptr);
    if (result == E_INVALIDARG) return false;  // missing: the default applies
    if (FAILED(result)) return Fail(DISP_E_TYPEMISMATCH);
    // A bag may answer in another type than the one asked for, so the value is converted here
    // before its field is read.
    if (read.vt != VariantTypeOf(type) && FAILED(read.ChangeType(VariantTypeOf(type)))) {
        return Fail(DISP_E_TYPEMISMATCH);
    }
    switch (read.vt) {
        case VT_I2: value = static_cast<uint16_t>(read.iVal); break;
        case VT_BOOL: value = read.boolVal != VARIANT_FALSE ? 1 : 0; break;
        case VT_BSTR: *text = com::bstr_view(read.bstrVal); break;
        default: value = static_cast<uint32_t>(read.lVal); break;
    }
    return true;
}

void PropExchange::BagWrite(const char16_t* name, Type type, uint32_t value, const std::u16string* text) {
    CComVariant written;
    switch (VariantTypeOf(type)) {
        case VT_I2: written = CComVariant(static_cast<SHORT>(value)); break;
        case VT_BOOL: written = CComVariant(value != 0); break;
        case VT_BSTR: written = CComVariant(text->c_str()); break;
        default: written = CComVariant(static_cast<LONG>(value)); break;
    }
    bag_->Write(name, &written);
}

bool PropExchange::Number(const char16_t* name, Type type, int bytes, uint32_t& value, uint32_t fallback) {
    switch (mode_) {
        case ExchangeMode::kSave:
            if (bag_) {
                BagWrite(name, type, value, nullptr);
            } else {
                Write(type, bytes, value);
            }
            return true;
        case ExchangeMode::kReset: value = fallback; return true;
        case ExchangeMode::kLoad: break;
    }
    // A separate variable takes the read, so a failed load leaves the caller's value untouched.
    uint32_t read = 0;
    if (bag_ ? BagRead(name, type, read, nullptr) : Read(type, bytes, read)) {
        value = read;
        return true;
    }
    // A false read has two meanings, and result_ tells them apart: a failure, or a missing value
    // that takes the default.
    if (result_ != S_OK) return false;
    value = fallback;
    return true;
}

bool PropExchange::Version(DWORD& version, DWORD current) {
    if (bag_) {
        // A bag without a version holds data of the current one.
        uint32_t read = current;
        if (!Number(kVersionName, kLong, 4, read, current) && result_ != S_OK) return false;
        version = mode_ == ExchangeMode::kLoad ? read : current;
        return true;
    }
    if (mode_ != ExchangeMode::kLoad) {
        version = current;
        if (mode_ == ExchangeMode::kSave) {
            // The version has no type byte before it: version 1.2 is 0x00010002 and is stored as
            // 02 00 01 00.
            for (int i = 0; i < 4; ++i) data_.push_back(static_cast<BYTE>(current >> (8 * i)));
        }
        return true;
    }
    uint32_t read = 0;
    // Read directly, so empty data fails with STG_E_READFAULT here instead of taking a default.
    if (!ReadBytes(4, read)) return false;
    version = read;
    return true;
}

bool PropExchange::Short(const char16_t* name, SHORT& value, SHORT fallback) {
    // Going through uint16_t keeps the sign bits out of the upper half: -2 becomes 0xFFFE, not
    // 0xFFFFFFFE, and the cast on the way back restores -2.
    uint32_t raw = static_cast<uint16_t>(value);
    if (!Number(name, kShort, 2, raw, static_cast<uint16_t>(fallback))) return false;
    value = static_cast<SHORT>(static_cast<uint16_t>(raw));
    return true;
}

bool PropExchange::Long(const char16_t* name, LONG& value, LONG fallback) {
    uint32_t raw = static_cast<uint32_t>(value);
    if (!Number(name, kLong, 4, raw, static_cast<uint32_t>(fallback))) return false;
    value = static_cast<LONG>(raw);
    return true;
}

bool PropExchange::Color(const char16_t* name, DWORD& value, DWORD fallback) {
    uint32_t raw = value;
    if (!Number(name, kColor, 4, raw, fallback)) return false;
    value = raw;
    return true;
}

bool PropExchange::Bool(const char16_t* name, bool& value, bool fallback) {
    uint32_t raw = value ? 1 : 0;
    if (!Number(name, kBool, 4, raw, fallback ? 1 : 0)) return false;
    // A bag read yields only 0 or 1, so this refuses a stream value such as 2.
    if (raw > 1) return Fail(DISP_E_TYPEMISMATCH);
    value = raw == 1;
    return true;
}

bool PropExchange::String(const char16_t* name, std::u16string& value, const std::u16string& fallback) {
    if (mode_ == ExchangeMode::kReset) {
        value = fallback;
        return true;
    }
    if (bag_) {
        if (mode_ == ExchangeMode::kSave) {
            BagWrite(name, kString, 0, &value);
            return true;
        }
        uint32_t unused = 0;
        std::u16string text;
        if (BagRead(name, kString, unused, &text)) {
            value = std::move(text);
            return true;
        }
        if (result_ != S_OK) return false;
        value = fallback;
        return true;
    }
    if (mode_ == ExchangeMode::kSave) {
        const std::string text = com::to_utf8(value);
        // The count is in UTF-8 bytes, not characters: "abc" is stored as 05, 03 00 00 00, 61 62
        // 63.
        Write(kString, 4, static_cast<uint32_t>(text.size()));
        data_.insert(data_.end(), text.begin(), text.end());
        return true;
    }
    uint32_t length = 0;
    if (!Read(kString, 4, length)) {
        if (result_ != S_OK) return false;
        value = fallback;
        return true;
    }
    // The announced length is checked before the iterators are formed, since a larger one would
    // carry them past the end of the data.
    if (data_.size() - position_ < length) return Fail(STG_E_READFAULT);
    const std::string text(data_.begin() + static_cast<std::ptrdiff_t>(position_),
                           data_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
    position_ += length;
    value = com::to_utf16(text);
    return true;
}

}  // namespace quor::controls
