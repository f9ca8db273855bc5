#pragma once
// A list or structure read from a stream is resized to the count its record
// gives; the count is refused first when the bytes left in the stream could
// not hold that many elements, so that a damaged or hostile count cannot
// make a huge list out of a small message.
#include <cstdint>

class DbStream;

// Throws ExceptionUnexpectedFailure "Count beyond the end of the data" when
// count elements of at least bytes_each bytes do not fit in what is unread.
void CheckRecordCount(const DbStream& stream, std::uint64_t count, std::uint32_t bytes_each);
