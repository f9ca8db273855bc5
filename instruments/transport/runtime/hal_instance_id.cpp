#include "instruments/transport/runtime/hal_instance_id.h"

namespace {

// Only start-up constants take numbers, in the order of their definition.
DWORD g_series_counter = 0;

}  // namespace

HalInstanceId::HalInstanceId(DWORD type, DWORD instance, SeriesStart start)
    : type_(type), instance_(instance), unique_(start.number) {
    g_series_counter = start.number;
}

HalInstanceId::HalInstanceId(DWORD type, DWORD instance)
    : type_(type), instance_(instance), unique_(++g_series_counter) {}

namespace {

// Of the second series only its start and the one identifier in use exist.
const HalInstanceId g_second_series_start(0, 0, HalInstanceId::SeriesStart{1001});
const HalInstanceId g_man_info(51, 0);

}  // namespace

const HalInstanceId& ManInfoInstanceId() { return g_man_info; }
