/*
 * Reports an update that did not reach the module as an ExceptionConnectionFailure.
 */
#include "instruments/transport/framework/com/member_property.h"

namespace quor::transport {

void ThrowUpdateNotSent() {
    throw ExceptionConnectionFailure("Fail to send the update to the module", "ComMemberProperty", __LINE__);
}

}  // namespace quor::transport
