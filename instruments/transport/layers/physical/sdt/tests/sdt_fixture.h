#pragma once
// The service disruption receivers' rig (sdt_rig.h) as a test, the traces
// of its set-up cleared.
#include <gtest/gtest.h>

#include "instruments/transport/layers/physical/sdt/tests/sdt_rig.h"
#include "platform/win/debug_output.h"

namespace sdt_testing {

class SdtTest : public ::testing::Test, public SdtRig {
protected:
    explicit SdtTest(bool over_peer = false) : SdtRig(over_peer) { quor::win::clear_trace(); }
};

}  // namespace sdt_testing
