#pragma once
// Firmware images as the module's build makes them: application-information
// headers with their CRC, 32-bit big-endian ELF files of named sections, a
// demonstration image of one code section with its section-information
// table, and ed25519 keys and signatures of image files.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace firmware_image {

using Bytes = std::vector<std::uint8_t>;

void Put32(Bytes& bytes, std::size_t at, std::uint32_t value);
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value);
void Append32(Bytes& bytes, std::uint32_t value);

struct HeaderFields {
    std::uint32_t type = 1;
    std::uint32_t relocation = 0;
    std::uint8_t flags = 0;
    std::uint16_t version[4] = {1, 2, 3, 4};  // parts 1 to 4
    std::uint32_t table_offset = 0;
    std::uint32_t image_crc = 0;
};

// The header CRC over bytes 0 to 239 as they stand.
void Seal(Bytes& entry);
Bytes MakeHeader(const HeaderFields& fields);

struct Section {
    std::string name;
    std::uint32_t type = 1;
    std::uint32_t flags = 6;
    std::uint32_t address = 0;
    Bytes data;
};

// Header, section data, the name table, then the section headers (a null
// section first, the name table last).
Bytes MakeElf(const std::vector<Section>& sections);

// An image at `relocation` (a sector boundary): the header, `code_size`
// bytes of code at 0x100 (a multiple of 4) and the table that names the code
// for the image CRC right behind it.
Bytes MakeDemonstrationImage(std::uint32_t type, std::uint32_t relocation, std::uint16_t version,
                             std::uint32_t code_size);

// A new key pair: the private key's 32 bytes, and the public key as 64 hex digits.
bool GenerateKey(std::array<std::uint8_t, 32>& private_key, std::string& public_hex);
// The public key of a private key, as 64 hex digits; empty on failure.
std::string PublicKeyOf(const std::array<std::uint8_t, 32>& private_key);
// The 64-byte signature of `message`; empty on failure.
Bytes Sign(const std::array<std::uint8_t, 32>& private_key, const Bytes& message);

}  // namespace firmware_image
