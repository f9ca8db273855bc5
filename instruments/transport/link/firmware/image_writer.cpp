/*
 * Builds images in memory and makes the keys and signatures for them. MakeDemonstrationImage lays
 * out code and its table, computes the image CRC, has MakeHeader seal the header and passes all
 * three sections to MakeElf. Multi-byte fields go through Put32 and Put16, so they are big-endian
 * on any host. The key functions run OpenSSL calls inside firmware_crypto::Using and report a
 * failure as an empty result or false.
 */
#include "instruments/transport/link/firmware/image_writer.h"

#include <openssl/evp.h>

#include <cstdio>

#include "instruments/transport/link/firmware/crypto_library.h"
#include "instruments/transport/runtime/crc32.h"

namespace firmware_image {

// Overwrites four existing bytes, highest first; the index is unchecked, so the caller must have
// sized the vector to at least at + 4.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}
void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}
void Append32(Bytes& bytes, std::uint32_t value) {
    bytes.resize(bytes.size() + 4);
    Put32(bytes, bytes.size() - 4, value);
}

// The header CRC over bytes 0 to 239 as they stand.
void Seal(Bytes& entry) {
    // Bytes 240 to 251 stay outside the CRC, so the flags byte at 248 can change without a new
    // seal; a change below 240 needs one.
    Put32(entry, 252, Crc32Final(Crc32Update(Crc32Init(), entry.data(), 240)));
}

Bytes MakeHeader(const HeaderFields& fields) {
    // Flag 0x02 marks the extended entry of 324 bytes; the fields written below have the same
    // offsets in both sizes.
    Bytes entry(fields.flags & 0x02 ? 324 : 256, 0);
    Put32(entry, 0, 0xF0A1F0A1);
    Put32(entry, 4, 0xF0A1F051);
    Put32(entry, 8, 240);
    Put32(entry, 12, fields.type);
    Put32(entry, 16, fields.relocation);
    Put32(entry, 28, fields.table_offset);
    Put32(entry, 32, fields.image_crc);
    // The parts are not stored in order: ascending from byte 36 they are parts 3, 1, 4 and 2.
    Put16(entry, 38, fields.version[0]);
    Put16(entry, 42, fields.version[1]);
    Put16(entry, 36, fields.version[2]);
    Put16(entry, 40, fields.version[3]);
    entry[248] = fields.flags;
    Seal(entry);
    return entry;
}

// Header, section data, the name table, then the section headers (a null
// section first, the name table last).
Bytes MakeElf(const std::vector<Section>& sections) {
    // The 52-byte ELF header is reserved first and completed at the end, when the offset of the
    // section headers is known.
    Bytes file(52, 0);
    file[0] = 0x7F;
    file[1] = 'E';
    file[2] = 'L';
    file[3] = 'F';
    std::vector<std::uint32_t> offsets;
    for (const Section& section : sections) {
        offsets.push_back(static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), section.data.begin(), section.data.end());
    }
    // The leading zero byte makes name offset 0 the empty name, which the null section uses.
    Bytes names(1, 0);
    std::vector<std::uint32_t> name_offsets;
    for (const Section& section : sections) {
        name_offsets.push_back(static_cast<std::uint32_t>(names.size()));
        names.insert(names.end(), section.name.begin(), section.name.end());
        names.push_back(0);
    }
    const std::uint32_t names_name = static_cast<std::uint32_t>(names.size());
    const std::string shstrtab = ".shstrtab";
    names.insert(names.end(), shstrtab.begin(), shstrtab.end());
    names.push_back(0);
    const std::uint32_t names_offset = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), names.begin(), names.end());
    const std::uint32_t table = static_cast<std::uint32_t>(file.size());
    const auto header = [&file](std::uint32_t name, std::uint32_t type, std::uint32_t flags, std::uint32_t address,
                                std::uint32_t offset, std::uint32_t size) {
        // Ten words make one 40-byte section header; the last four (link, info, alignment, entry
        // size) stay 0.
        for (const std::uint32_t word : {name, type, flags, address, offset, size, 0u, 0u, 0u, 0u}) Append32(file, word);
    };
    header(0, 0, 0, 0, 0, 0);
    for (std::size_t i = 0; i < sections.size(); ++i)
        header(name_offsets[i], sections[i].type, sections[i].flags, sections[i].address, offsets[i],
               static_cast<std::uint32_t>(sections[i].data.size()));
    header(names_name, 3, 0, 0, names_offset, static_cast<std::uint32_t>(names.size()));
    Put32(file, 32, table);
    Put16(file, 46, 40);
    // The count includes the null section and the name table: three sections give 5 headers, and
    // the name table has index 4.
    Put16(file, 48, static_cast<std::uint16_t>(sections.size() + 2));
    Put16(file, 50, static_cast<std::uint16_t>(sections.size() + 1));
    return file;
}

Bytes MakeDemonstrationImage(std::uint32_t type, std::uint32_t relocation, std::uint16_t version,
                             std::uint32_t code_size) {
    constexpr std::uint32_t kCode = 0x100;
    Bytes code(code_size);
    // The pattern depends on the type, so images of different types differ: type 1 starts 1, 8,
    // 15, 22.
    for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + type);
    Bytes table;
    // One unread word, one record (length, offset) and the end mark: 16 bytes, so a code size of
    // 0x400 gives a span of 0x100 + 0x400 + 0x10 = 0x510.
    for (const std::uint32_t word : {0u, code_size, kCode, 0xFFFFFFFFu}) Append32(table, word);
    HeaderFields fields;
    fields.type = type;
    fields.relocation = relocation;
    fields.version[3] = version;
    fields.table_offset = kCode + code_size;
    fields.image_crc = Crc32Final(Crc32Update(Crc32Init(), code.data(), static_cast<DWORD>(code.size())));
    return MakeElf({{"appinfo", 1, 6, 0, MakeHeader(fields)},
                    {"text", 1, 6, kCode, code},
                    {"secinfo", 1, 6, kCode + code_size, table}});
}

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

}  // namespace

bool GenerateKey(std::array<std::uint8_t, 32>& private_key, std::string& public_hex) {
    const bool read = firmware_crypto::Using([&] {
        EVP_PKEY* key = nullptr;
        EVP_PKEY_CTX* context = FIRMWARE_CRYPTO(EVP_PKEY_CTX_new_id)(EVP_PKEY_ED25519, nullptr);
        // The chain stops at the first failure and leaves key null; the free calls below accept
        // null, so they run on both paths.
        const bool made = context && FIRMWARE_CRYPTO(EVP_PKEY_keygen_init)(context) == 1 &&
                          FIRMWARE_CRYPTO(EVP_PKEY_keygen)(context, &key) == 1;
        FIRMWARE_CRYPTO(EVP_PKEY_CTX_free)(context);
        std::size_t length = private_key.size();
        const bool got = made && FIRMWARE_CRYPTO(EVP_PKEY_get_raw_private_key)(key, private_key.data(), &length) == 1;
        FIRMWARE_CRYPTO(EVP_PKEY_free)(key);
        return got;
    }, false);
    if (!read) return false;
    // The public key is derived again from the raw private bytes, so the pair returned is known to
    // belong together.
    public_hex = PublicKeyOf(private_key);
    return !public_hex.empty();
}

std::string PublicKeyOf(const std::array<std::uint8_t, 32>& private_key) {
    return firmware_crypto::Using([&] {
        EVP_PKEY* key = FIRMWARE_CRYPTO(EVP_PKEY_new_raw_private_key)(EVP_PKEY_ED25519, nullptr, private_key.data(),
                                                                      private_key.size());
        std::uint8_t bytes[32];
        std::size_t length = sizeof bytes;
        const bool read = key && FIRMWARE_CRYPTO(EVP_PKEY_get_raw_public_key)(key, bytes, &length) == 1;
        FIRMWARE_CRYPTO(EVP_PKEY_free)(key);
        return read ? Hex(bytes, length) : std::string();
    }, std::string());
}

Bytes Sign(const std::array<std::uint8_t, 32>& private_key, const Bytes& message) {
    return firmware_crypto::Using([&] {
        EVP_PKEY* key = FIRMWARE_CRYPTO(EVP_PKEY_new_raw_private_key)(EVP_PKEY_ED25519, nullptr, private_key.data(),
                                                                      private_key.size());
        Bytes signature(64);
        std::size_t length = signature.size();
        EVP_MD_CTX* context = FIRMWARE_CRYPTO(EVP_MD_CTX_new)();
        // Ed25519 takes no separate digest, hence the null digest, and signs the whole message in
        // one call rather than in updates.
        const bool signed_ =
            key && context && FIRMWARE_CRYPTO(EVP_DigestSignInit)(context, nullptr, nullptr, nullptr, key) == 1 &&
            FIRMWARE_CRYPTO(EVP_DigestSign)(context, signature.data(), &length, message.data(), message.size()) == 1;
        FIRMWARE_CRYPTO(EVP_MD_CTX_free)(context);
        FIRMWARE_CRYPTO(EVP_PKEY_free)(key);
        // A partly filled or short buffer is never returned: callers see 64 bytes or none.
        if (!signed_ || length != 64) signature.clear();
        return signature;
    }, Bytes());
}

}  // namespace firmware_image
