/*
 * Instantiates the array copy once for the two element widths it supports.
 */
#include "instruments/pmd/SafeArrayToVector.h"

namespace Quellis {

template HRESULT SafeArrayToVector<std::uint8_t>(SAFEARRAY*, std::vector<std::uint8_t>&);
template HRESULT SafeArrayToVector<std::uint16_t>(SAFEARRAY*, std::vector<std::uint16_t>&);

}  // namespace Quellis
