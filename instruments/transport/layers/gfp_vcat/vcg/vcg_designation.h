#pragma once
// What the group's member kind (the mapping code of its member paths: 13
// VC-4, 15 VC-3, 25 STS-1, 26 STS-3c) gives its clients: the group type
// and the designation with the member count, such as "VC-4-3v". Another
// kind has no designation; its group type is 0.
#include <cstdint>
#include <optional>
#include <string>

std::uint32_t VcgGroupTypeOf(std::uint32_t member_type);
std::optional<std::string> VcgDesignation(std::uint32_t member_type, std::size_t members);
