/*
 * Turns a child application's Mapping into a signal label by searching a table of ranges, with the
 * table's fallback deciding between a label and an exception.
 */
#include "instruments/transport/layers/sonet_sdh/path/path_child_labels.h"

#include "instruments/transport/test_case/handler/apf_test_application.h"
#include "instruments/transport/database/db_app_param_base.h"
#include "instruments/transport/runtime/exceptions.h"

std::optional<std::uint8_t> PathChildLabelOf(const PathChildLabels& table, std::uint8_t mapping) {
    // Both ends are inclusive; where ranges overlap the earlier row wins, so row order matters.
    for (const PathChildLabel& row : table.rows)
        if (row.first <= mapping && mapping <= row.last) return row.label;
    return table.other;
}

std::uint8_t ChildLabel(const PathChildLabels& table, ApfTestApplication& child, const char* refusal,
                        const char* source) {
    DbAppParamBase* parameters = child.GetAppParam();
    // Without parameters, Mapping 0 is looked up like any other.
    const std::uint8_t mapping = parameters ? parameters->GetMapping() : 0;
    const std::optional<std::uint8_t> label = PathChildLabelOf(table, mapping);
    if (!label) throw ExceptionNotSupportedError(refusal, source, __LINE__);
    return *label;
}
