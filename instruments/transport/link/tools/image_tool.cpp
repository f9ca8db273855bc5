// quor-module image: firmware images for the demonstration and for tests.
//   image key PRIVATE-FILE     a new ed25519 key, written owner-only; prints the public key
//   image make FILE TYPE RELOCATION VERSION CODE-BYTES
//   image sign FILE PRIVATE-FILE   writes FILE.sig
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "instruments/transport/link/firmware/crypto_library.h"
#include "instruments/transport/link/firmware/image_writer.h"
#include "platform/win/program_help.h"

namespace {

// Writes the whole buffer or reports failure. A single write may take only part of the bytes, so
// the loop continues from done until all are out; a return of zero or less ends it as a failure.
bool WriteBytes(const std::string& path, const firmware_image::Bytes& bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mode given to open counts only when the file is created, and the umask narrows it.
    // Setting it again on the descriptor, before any byte is written, gives an existing file the
    // same rights, which matters for the 0600 private key.
    bool written = ::fchmod(fd, mode) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // The close comes first in the condition so that the descriptor is released after a failed
    // write too; an error that only close reports also fails the call.
    return ::close(fd) == 0 && written;
}

// An empty file succeeds and gives no bytes, so a caller that needs a certain length checks it
// itself, as sign does for the key.
bool ReadBytes(const std::string& path, firmware_image::Bytes& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Base 0 lets the prefix choose: "16", "0x10" and "020" all give 16. value is left as it was when
// the text is refused.
bool Number(const char* text, std::uint32_t& value) {
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    // Refuses empty text, trailing characters such as "12k", and anything above 32 bits. A number
    // too large even for 64 bits comes back from strtoull as the largest value and fails the same
    // range test.
    if (!*text || *end || parsed > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// A failure named with its file, and with libcrypto's absence when that was the cause.
int Fail(const char* what, const std::string& path) {
    const std::string& unavailable = firmware_crypto::Unavailable();
    std::fprintf(stderr, "quor-module image: %s %s%s%s\n", what, path.c_str(), unavailable.empty() ? "" : ": ",
                 unavailable.c_str());
    return 1;
}

}  // namespace

// argv starts after the word image, so argc counts the subcommand and its operands: 2 for key, 6
// for make, 3 for sign. A wrong count matches no branch and ends in the usage error.
int ImageTool(int argc, char** argv, const quor::win::ProgramHelp& help) {
    if (argc == 2 && std::strcmp(argv[0], "key") == 0) {
        std::array<std::uint8_t, 32> key{};
        std::string public_hex;
        if (!firmware_image::GenerateKey(key, public_hex)) return Fail("cannot make a key for", argv[1]);
        if (!WriteBytes(argv[1], firmware_image::Bytes(key.begin(), key.end()), 0600))
            return Fail("cannot write", argv[1]);
        // Printed only once the private key is in its file, so a public key on the output has a
        // stored counterpart.
        std::printf("%s\n", public_hex.c_str());
        return 0;
    }
    if (argc == 6 && std::strcmp(argv[0], "make") == 0) {
        std::uint32_t type = 0, relocation = 0, version = 0, code = 0;
        // CODE-BYTES must be a multiple of 4 and at most 64 << 20 = 67108864: 4096 passes, 4098
        // leaves 2 and is refused. The bound on version keeps the narrowing to 16 bits below from
        // losing bits.
        if (!Number(argv[2], type) || !Number(argv[3], relocation) || !Number(argv[4], version) || version > 0xFFFF ||
            !Number(argv[5], code) || code % 4 != 0 || code > (64u << 20))
            return quor::win::usage_error(help);
        const auto image = firmware_image::MakeDemonstrationImage(type, relocation, static_cast<std::uint16_t>(version),
                                                                  code);
        return WriteBytes(argv[1], image, 0644) ? 0 : Fail("cannot write", argv[1]);
    }
    if (argc == 3 && std::strcmp(argv[0], "sign") == 0) {
        firmware_image::Bytes key;
        firmware_image::Bytes image;
        // The exact length is checked here because the copy below fills a fixed array of 32 bytes;
        // a longer file would run past its end.
        if (!ReadBytes(argv[2], key) || key.size() != 32) return Fail("no 32-byte key in", argv[2]);
        if (!ReadBytes(argv[1], image)) return Fail("cannot read", argv[1]);
        std::array<std::uint8_t, 32> private_key{};
        std::copy(key.begin(), key.end(), private_key.begin());
        const auto signature = firmware_image::Sign(private_key, image);
        if (signature.empty()) return Fail("cannot sign", argv[1]);
        return WriteBytes(std::string(argv[1]) + ".sig", signature, 0644) ? 0 : Fail("cannot write", argv[1]);
    }
    return quor::win::usage_error(help);
}
