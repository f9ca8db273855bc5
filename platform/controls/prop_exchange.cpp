#include "platform/controls/prop_exchange.h"

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace quor::controls {

bool PropExchange::Fail(HRESULT result) {
    if (result_ == S_OK) result_ = result;
    return false;
}

bool PropExchange::ReadBytes(std::size_t count, uint32_t& value) {
    if (data_.size() - position_ < count) return Fail(STG_E_READFAULT);
    value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= uint32_t{data_[position_ + i]} << (8 * i);
    position_ += count;
    return true;
}

bool PropExchange::Read(Type type, int bytes, uint32_t& value) {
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

bool PropExchange::Number(Type type, int bytes, uint32_t& value, uint32_t fallback) {
    switch (mode_) {
    case ExchangeMode::kSave: Write(type, bytes, value); return true;
    case ExchangeMode::kReset: value = fallback; return true;
    case ExchangeMode::kLoad: break;
    }
    uint32_t read = 0;
    if (Read(type, bytes, read)) {
        value = read;
        return true;
    }
    if (result_ != S_OK) return false;
    value = fallback;
    return true;
}

bool PropExchange::Version(DWORD& version, DWORD current) {
    if (mode_ != ExchangeMode::kLoad) {
        version = current;
        if (mode_ == ExchangeMode::kSave) {
            for (int i = 0; i < 4; ++i) data_.push_back(static_cast<BYTE>(current >> (8 * i)));
        }
        return true;
    }
    uint32_t read = 0;
    if (!ReadBytes(4, read)) return false;
    version = read;
    return true;
}

bool PropExchange::Short(SHORT& value, SHORT fallback) {
    uint32_t raw = static_cast<uint16_t>(value);
    if (!Number(kShort, 2, raw, static_cast<uint16_t>(fallback))) return false;
    value = static_cast<SHORT>(static_cast<uint16_t>(raw));
    return true;
}

bool PropExchange::Long(LONG& value, LONG fallback) {
    uint32_t raw = static_cast<uint32_t>(value);
    if (!Number(kLong, 4, raw, static_cast<uint32_t>(fallback))) return false;
    value = static_cast<LONG>(raw);
    return true;
}

bool PropExchange::Color(DWORD& value, DWORD fallback) {
    uint32_t raw = value;
    if (!Number(kColor, 4, raw, fallback)) return false;
    value = raw;
    return true;
}

bool PropExchange::Bool(bool& value, bool fallback) {
    uint32_t raw = value ? 1 : 0;
    if (!Number(kBool, 4, raw, fallback ? 1 : 0)) return false;
    if (raw > 1) return Fail(DISP_E_TYPEMISMATCH);
    value = raw == 1;
    return true;
}

bool PropExchange::String(std::u16string& value, const std::u16string& fallback) {
    if (mode_ == ExchangeMode::kReset) {
        value = fallback;
        return true;
    }
    if (mode_ == ExchangeMode::kSave) {
        const std::string text = com::to_utf8(value);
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
    if (data_.size() - position_ < length) return Fail(STG_E_READFAULT);
    const std::string text(data_.begin() + static_cast<std::ptrdiff_t>(position_),
                           data_.begin() + static_cast<std::ptrdiff_t>(position_ + length));
    position_ += length;
    value = com::to_utf16(text);
    return true;
}

}  // namespace quor::controls
