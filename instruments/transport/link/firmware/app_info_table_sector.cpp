/*
 * Keeps a gapless run of valid headers in bytes_ and edits it by entry type. Lookups and removals
 * walk the bytes anew, so there is no index to update after a change. Pointers from Find point
 * into bytes_ and may dangle once the table is edited.
 */
#include "instruments/transport/link/firmware/app_info_table_sector.h"

#include "instruments/transport/link/firmware/app_info_header.h"

std::vector<AppInfoTableSector::Span> AppInfoTableSector::Walk(const std::uint8_t* bytes, std::size_t length) {
    std::vector<Span> spans;
    std::size_t offset = 0;
    while (bytes && offset < length) {
        // Passing the remaining length makes a cut-off last entry fail its check. A 256-byte entry
        // followed by a 324-byte one gives offsets 0 and 256, and the next check starts at 580.
        AppInfoHeader header(bytes + offset, length - offset, true);
        if (!header.Check()) break;
        spans.push_back({offset, header.EntrySize(), header.AppType()});
        offset += header.EntrySize();
    }
    return spans;
}

AppInfoTableSector::AppInfoTableSector(const std::uint8_t* bytes, std::size_t length) {
    const std::vector<Span> spans = Walk(bytes, length);
    // Whatever follows the last valid entry is dropped.
    if (!spans.empty()) bytes_.assign(bytes, bytes + spans.back().offset + spans.back().size);
}

const std::uint8_t* AppInfoTableSector::Find(std::uint32_t type) const {
    for (const Span& span : Walk(bytes_.data(), bytes_.size()))
        if (span.type == type) return bytes_.data() + span.offset;
    return nullptr;
}

bool AppInfoTableSector::Without(std::uint32_t type) {
    for (const Span& span : Walk(bytes_.data(), bytes_.size())) {
        if (span.type != type) continue;
        const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(span.offset);
        bytes_.erase(begin, begin + static_cast<std::ptrdiff_t>(span.size));
        return true;
    }
    return false;
}

const std::vector<std::uint8_t>& AppInfoTableSector::AddOrReplace(const std::uint8_t* entry, std::size_t available) {
    AppInfoHeader header(entry, available, true);
    if (!header.Check()) return bytes_;
    // The erase shifts later entries and the insert may reallocate, so `entry` must not point into
    // this table.
    Without(header.AppType());
    bytes_.insert(bytes_.end(), entry, entry + header.EntrySize());
    return bytes_;
}

const std::vector<std::uint8_t>* AppInfoTableSector::Remove(const std::uint8_t* entry, std::size_t available) {
    AppInfoHeader header(entry, available, true);
    Without(header.AppType());
    return bytes_.empty() ? nullptr : &bytes_;
}
