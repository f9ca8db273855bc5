#pragma once
// The flash's table of installed images: the chain of valid
// application-information headers laid end to end in flash sector 3. The
// chain ends at the first entry that fails its check or does not fit.
#include <cstddef>
#include <cstdint>
#include <vector>

class AppInfoTableSector {
public:
    static constexpr unsigned kSector = 3;

    // Keeps the valid chain at the start of `bytes`.
    AppInfoTableSector(const std::uint8_t* bytes, std::size_t length);
    virtual ~AppInfoTableSector() = default;

    // The first entry of `type`; null when there is none.
    const std::uint8_t* Find(std::uint32_t type) const;
    // The entry (a valid header of `available` bytes) replaces the one of
    // its type, which moves to the end, or is appended.
    const std::vector<std::uint8_t>& AddOrReplace(const std::uint8_t* entry, std::size_t available);
    // Takes out the entry of the given entry's type; null once the table is empty.
    const std::vector<std::uint8_t>* Remove(const std::uint8_t* entry, std::size_t available);

    std::uint32_t Length() const { return static_cast<std::uint32_t>(bytes_.size()); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    struct Span {
        std::size_t offset;
        std::size_t size;
        std::uint32_t type;
    };
    // The valid entries of `bytes`, in order.
    static std::vector<Span> Walk(const std::uint8_t* bytes, std::size_t length);
    // The table without the entry of `type`; false when it had none.
    bool Without(std::uint32_t type);

    std::vector<std::uint8_t> bytes_;
};
