#pragma once
// The transform a login word undergoes before it goes into the open-session
// command: every byte XOR the low 8 bits of the length. It is the encoding
// the module expects, not a protection. The length is taken once, so the
// routine stops at the old terminator even where a byte becomes zero.
void ScrambleByLength(char* text);
