#include "instruments/transport/layers/common/layer_com.h"

#include <cstdlib>
#include <string>

#include "instruments/transport/runtime/exceptions.h"

namespace {

// A refusal with the code and text its row gives.
class RefusedKey : public ExceptionBase {
public:
    RefusedKey(const char* text, const char* source, HRESULT code) : ExceptionBase(text, source, 0), code_(code) {}
    HRESULT GetHResult() const override { return code_; }

private:
    HRESULT code_;
};

}  // namespace

// The "timeslot" attribute read as a decimal number.
bool IsFirstTimeslotRecord(const DbObject& record) {
    const std::string timeslot = record.GetIdentifier().GetAttribute("timeslot");
    return std::strtol(timeslot.c_str(), nullptr, 10) == 1;
}

void RefuseItemKey(const LayerItemKeys& keys, const char* source) {
    if (!keys.text) quor::transport::ComInstrumentErrorInfo::Throw(keys.code);
    throw RefusedKey(keys.text, source, keys.code);
}
