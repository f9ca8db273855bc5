/*
 * Gives each value its own heap block of a size fixed at construction, so copies share no bytes.
 */
#include "instruments/transport/runtime/field_types.h"

#include <algorithm>

BaseFieldType::BaseFieldType(BYTE size) : size_(size), bytes_(std::make_unique<BYTE[]>(size)) {}

BaseFieldType::BaseFieldType(const BYTE* bytes, BYTE size) : BaseFieldType(size) { SetBytes(bytes); }

BaseFieldType::BaseFieldType(const BaseFieldType& other) : BaseFieldType(other.bytes_.get(), other.size_) {}

BaseFieldType& BaseFieldType::operator=(const BaseFieldType& other) {
    if (this != &other) Assign(other);
    return *this;
}

// A null source leaves the bytes as they were: zeros when called from the constructor.
void BaseFieldType::SetBytes(const BYTE* bytes) {
    if (bytes != nullptr) std::copy(bytes, bytes + size_, bytes_.get());
}

void BaseFieldType::Assign(const BaseFieldType& other) {
    // The smaller size limits the copy: 8 bytes assigned to a 6-byte value give its first 6.
    std::copy(other.bytes_.get(), other.bytes_.get() + std::min(size_, other.size_), bytes_.get());
}
