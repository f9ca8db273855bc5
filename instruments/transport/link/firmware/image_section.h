#pragma once
// One kept section of a firmware image, and what the engine asks of the
// list of them.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

struct ImageSection {
    std::uint32_t sequence = 0;  // 1 for the first kept section
    std::uint32_t size = 0;
    std::uint32_t address = 0;  // relative to the image's relocation address
    std::uint32_t fileOffset = 0;
    std::vector<std::uint8_t> data;
    std::string name;
};

using ImageSections = std::list<ImageSection>;

// The data of the first section named exactly "appinfo"; null when none is.
const std::vector<std::uint8_t>* FindSection(const ImageSections& sections);
// The lowest section address and the span from it to the highest section
// end, so that gaps between sections count; 0xFFFFFFFF and 0 for no
// section. False when the span does not fit in 32 bits.
bool GetImageExtent(const ImageSections& sections, std::uint32_t& lowest, std::uint32_t& size);
