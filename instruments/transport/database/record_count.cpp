/*
 * Checks an element count against the unread bytes of a stream by dividing those bytes by the
 * least size of one element.
 */
#include "instruments/transport/database/record_count.h"

#include <algorithm>

#include "instruments/transport/database/db_stream.h"
#include "instruments/transport/runtime/exceptions.h"

void CheckRecordCount(const DbStream& stream, std::uint64_t count, std::uint32_t bytes_each) {
    const std::uint64_t capacity = stream.GetCapacity();
    // A position past the capacity counts as nothing unread; the unsigned subtraction would
    // otherwise wrap to a huge number.
    const std::uint64_t unread = capacity - std::min<std::uint64_t>(stream.GetPosition(), capacity);
    // No product is formed, so nothing can wrap.
    if (count > unread / std::max<std::uint32_t>(bytes_each, 1u))
        throw ExceptionUnexpectedFailure("Count beyond the end of the data", __FILE__, __LINE__);
}
