/*
 * Formats one line into a fixed stack buffer and passes it to the virtual Write, asking for the
 * line end.
 */
#include "instruments/transport/framework/console.h"

#include <cstdarg>
#include <cstdio>

void CConsole::Printf(BYTE flush, const char* format, ...) {
    char text[kPrintfBufferSize];
    va_list arguments;
    va_start(arguments, format);
    const int result = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // After a formatting error the buffer content is unreliable, so an empty line is written.
    if (result < 0) text[0] = '\0';
    Write(text, 1, flush);
}
