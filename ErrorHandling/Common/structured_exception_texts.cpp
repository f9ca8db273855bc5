// The texts that a CSEH_Exception appends to "Win32 SEH exception.", one per
// structured-exception code of the original platform. The wording, including
// its repetitions and spelling, is what the system's logs have always shown.
#include "ErrorHandling/Common/exceptions.h"

namespace QuorError {

namespace {

// One row of the table below. It is a plain aggregate, so the rows can be written as brace lists
// and hold nothing that has to be built or freed at run time.
struct StructuredExceptionEntry {
    // Compared as a whole 32-bit value, the high bits included: 0xC0000094 finds the integer
    // division, while a bare 0x94 finds nothing.
    DWORD code;
    // Points to a string literal, so nobody owns or frees it and the pointer stays good after the
    // lookup has returned.
    const char* text;
};

// Each text is a tab and a blank, the code's name, a colon, two blanks and
// the sentence.
#define QUOR_SE_TEXT(name, sentence) "\t " name ":  " sentence
// This has to be a macro and not a constant: QUOR_SE_TEXT builds its text by setting literals side
// by side, and the language joins only literals that way. Two rows share the sentence, 0x80000001
// and 0xC0000008. Its spelling is compared letter for letter in the tests, so a correction here
// would make them fail.
#define QUOR_SE_DEEP_MEMORY_ERROR "A very deep and not well documented Windows Memory Management error has occured."

// The rows stand in ascending order for the reader only; the lookup does not depend on it. The
// first row with a matching code wins, so a second row for the same code would never be reached.
// New rows have to stay above the two #undef lines, because both helper macros end there. As an
// example, the row for 0x80000003 expands to a tab, a blank and "EXCEPTION_BREAKPOINT:  A
// breakpoint was encountered."
const StructuredExceptionEntry kStructuredExceptions[] = {
    {0x80000001, QUOR_SE_TEXT("EXCEPTION_GUARD_PAGE", QUOR_SE_DEEP_MEMORY_ERROR)},
    {0x80000002, QUOR_SE_TEXT("EXCEPTION_DATATYPE_MISALIGNMENT",
                              "The thread attempted to read or write data that is misaligned on hardware that "
                              "does not provide alignment. For example, 16-bit values must be aligned on 2-byte "
                              "boundaries, 32-bit values on 4-byte boundaries, and so on.")},
    {0x80000003, QUOR_SE_TEXT("EXCEPTION_BREAKPOINT", "A breakpoint was encountered.")},
    {0x80000004, QUOR_SE_TEXT("EXCEPTION_SINGLE_STEP",
                              "A trace trap or other single-instruction mechanism signaled that one instruction "
                              "has been executed.")},
    {0xC0000005, QUOR_SE_TEXT("EXCEPTION_ACCESS_VIOLATION",
                              "The thread attempted to read from or write to a virtual address for which it does "
                              "not have the appropriate access.")},
    {0xC0000006, QUOR_SE_TEXT("EXCEPTION_IN_PAGE_ERROR",
                              "The thread tried to access a page that was not present, and the system was unable "
                              "to load the page. For example, this exception might occur if a network connection "
                              "is lost while running a program over the network.")},
    {0xC0000008, QUOR_SE_TEXT("EXCEPTION_INVALID_HANDLE", QUOR_SE_DEEP_MEMORY_ERROR)},
    {0xC000001D, QUOR_SE_TEXT("EXCEPTION_ILLEGAL_INSTRUCTION", "The thread tried to execute an invalid instruction.")},
    {0xC0000025, QUOR_SE_TEXT("EXCEPTION_NONCONTINUABLE_EXCEPTION",
                              "The thread attempted to continue execution after a noncontinuable exception "
                              "occurred.")},
    {0xC0000026, QUOR_SE_TEXT("EXCEPTION_INVALID_DISPOSITION",
                              "An exception handler returned an invalid disposition to the exception dispatcher. "
                              "Programmers using a high-level language such as C should never encounter this "
                              "exception.")},
    {0xC000008C, QUOR_SE_TEXT("EXCEPTION_ARRAY_BOUNDS_EXCEEDED",
                              "The thread attempted to access an array element that is out of bounds, and the "
                              "underlying hardware supports bounds checking.")},
    {0xC000008D, QUOR_SE_TEXT("EXCEPTION_FLT_DENORMAL_OPERAND",
                              "One of the operands in a floating-point operation is denormal. A denormal value is "
                              "one that is too small to represent as a standard floating-point value.")},
    {0xC000008E, QUOR_SE_TEXT("EXCEPTION_FLT_DIVIDE_BY_ZERO",
                              "The thread attempted to divide a floating-point value by a floating-point divisor "
                              "of zero.")},
    {0xC000008F, QUOR_SE_TEXT("EXCEPTION_FLT_INEXACT_RESULT",
                              "The result of a floating-point operation cannot be represented exactly as a "
                              "decimal fraction.")},
    {0xC0000090, QUOR_SE_TEXT("EXCEPTION_FLT_INVALID_OPERATION",
                              "This exception represents any floating-point exception not included in this "
                              "list.")},
    {0xC0000091, QUOR_SE_TEXT("EXCEPTION_FLT_OVERFLOW",
                              "The exponent of a floating-point operation is greater than the magnitude allowed "
                              "by the corresponding type.")},
    {0xC0000092, QUOR_SE_TEXT("EXCEPTION_FLT_STACK_CHECK",
                              "The stack overflowed or underflowed as the result of a floating-point operation.")},
    {0xC0000093, QUOR_SE_TEXT("EXCEPTION_FLT_UNDERFLOW",
                              "The exponent of a floating-point operation is less than the magnitude allowed by "
                              "the corresponding type.")},
    {0xC0000094, QUOR_SE_TEXT("EXCEPTION_INT_DIVIDE_BY_ZERO",
                              "The thread attempted to divide an integer value by an integer divisor of zero.")},
    {0xC0000095, QUOR_SE_TEXT("EXCEPTION_INT_OVERFLOW",
                              "The result of an integer operation caused a carry out of the most significant bit "
                              "of the result.")},
    {0xC0000096, QUOR_SE_TEXT("EXCEPTION_PRIV_INSTRUCTION",
                              "The thread attempted to execute an instruction whose operation is not allowed in "
                              "the current machine mode.")},
    {0xC00000FD, QUOR_SE_TEXT("EXCEPTION_STACK_OVERFLOW", "The thread used up its stack.")},
};

#undef QUOR_SE_DEEP_MEMORY_ERROR
#undef QUOR_SE_TEXT

}  // namespace

// Gives back a pointer into the constant table or to the fallback literal, never null, so a caller
// can append the result without a check. It allocates nothing and cannot throw, which lets it be
// called while an exception is being built. Since the text brings its own tab and blank,
// 0xC0000094 gives "Win32 SEH exception." followed directly by a tab, a blank and
// "EXCEPTION_INT_DIVIDE_BY_ZERO:".
const char* StructuredExceptionText(DWORD code) noexcept {
    // A plain scan from the first row is enough for a table this short, and it leaves the rows
    // free to stand in whatever order.
    for (const auto& entry : kStructuredExceptions)
        if (entry.code == code) return entry.text;
    // Starts with the same tab and blank as the rows, so the joined description keeps its shape.
    // The code itself is not in the text: 0x12345678 and 0 both end here and read alike, so
    // whoever needs the number must take it from the exception.
    return "\t Unknown Win32 Exception Code";
}

}  // namespace QuorError
