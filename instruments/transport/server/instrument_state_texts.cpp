/*
 * Turns a state number into its fixed text by using it as the index of a static table.
 */
#include "instruments/transport/server/instrument_state_texts.h"

#include <iterator>

namespace quor::transport {

const char* InstrumentStateText(LONG state) noexcept {
    static constexpr const char* kTexts[] = {
        "The module is uninitialized.", "The module is initializing.",  "The module is ready.",
        "The module is busy.",          "The module is disconnected.", "The module is defective.",
        "The module is unconfigured.",
    };
    // The limit follows the table's size: 6 gives the last text, 7 null.
    if (state < 0 || state >= static_cast<LONG>(std::size(kTexts))) return nullptr;
    return kTexts[state];
}

}  // namespace quor::transport
