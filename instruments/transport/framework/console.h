#pragma once
// The output side of the debug console: what statistics records print
// through. The console that serves a client derives from it.
#include <cstddef>

#include "platform/win/wintypes.h"

class CConsole {
public:
    // Room of one formatted line, its terminating zero included.
    static constexpr std::size_t kPrintfBufferSize = 2000;

    virtual ~CConsole() = default;

    // Writes `text`, then the line end when `line_end` is 1, then flushes
    // when `flush` is 1.
    virtual void Write(const char* text, BYTE line_end, BYTE flush) = 0;
    virtual void Flush() = 0;
    virtual const char* GetLineEnd() const { return "\r\n"; }

    // One whole line: the text formatted (cut at 1999 characters), with the line end.
    void Printf(BYTE flush, const char* format, ...) __attribute__((format(printf, 3, 4)));
};
