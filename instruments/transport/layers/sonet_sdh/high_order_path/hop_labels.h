#pragma once
// The C2 signal label of a high-order path, received or transmitted, from
// the payload carried in it: the tributary structures (16 to 19, 35 to 37),
// DS3 (40), E3 (43, which SONET labels asynchronous), E4 (44), GFP (45) and a
// test signal (48); any other payload is unequipped. A member of a
// concatenation group takes the label of the group's payload, or 0xFE
// without one.
#include <cstdint>

class ApfTestApplication;

std::uint8_t HopChildLabel(std::uint8_t childMapping, std::uint8_t ownStandard);
// The label of a group member's path for the group's payload, or none.
std::uint8_t HopMemberLabel(ApfTestApplication* payload);
