/*
 * Turns the reason a put's update failed into an exception: NoAnswer becomes a timeout, any other
 * value a connection failure.
 */
#include "instruments/transport/object_model/member_property.h"

namespace quor::transport {

void ThrowUpdateNotSent(DbSendFailure why) {
    if (why == DbSendFailure::NoAnswer) throw ExceptionUnexpectedFailure("Operation TimeOut", "ComMemberProperty", __LINE__);
    throw ExceptionConnectionFailure("Fail to send the update to the module", "ComMemberProperty", __LINE__);
}

}  // namespace quor::transport
