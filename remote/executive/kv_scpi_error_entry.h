#pragma once
// One queued SCPI error: its number and the text the error-message broker
// composed for it, kept as its parts until the text is first read.
#include "platform/win/wintypes.h"
#include "remote/parser/scpi_error_text.h"

namespace quor::remote {

class CKvScpiErrorEntry {
public:
    // The number an entry keeps when the broker fails before it sets one:
    // the SCPI "Device-specific error", which sets the device-dependent bit.
    static constexpr SHORT kUnsetCode = -300;

    CKvScpiErrorEntry() = default;
    virtual ~CKvScpiErrorEntry() = default;
    CKvScpiErrorEntry(const CKvScpiErrorEntry&) = delete;
    CKvScpiErrorEntry& operator=(const CKvScpiErrorEntry&) = delete;

    virtual void Assign(const CKvScpiErrorEntry& other) {
        code = other.code;
        text = other.text;
    }

    SHORT code = kUnsetCode;
    ScpiErrorText text;
};

}  // namespace quor::remote
