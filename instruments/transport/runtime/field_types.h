#pragma once
// Values of the manufacturing-information fields that are byte blocks.
#include <memory>

#include "platform/win/wintypes.h"

class BaseFieldType {
public:
    // `size` zero bytes.
    explicit BaseFieldType(BYTE size);
    // `size` bytes copied from `bytes`.
    BaseFieldType(const BYTE* bytes, BYTE size);
    BaseFieldType(const BaseFieldType& other);
    BaseFieldType& operator=(const BaseFieldType& other);
    virtual ~BaseFieldType() = default;

    virtual BYTE* GetBytes() { return bytes_.get(); }
    virtual BYTE GetSize() const { return size_; }
    // Copies GetSize() bytes from `bytes`.
    virtual void SetBytes(const BYTE* bytes);
    const BYTE* GetBytes() const { return bytes_.get(); }

    // Copies the bytes of a value of the same size.
    void Assign(const BaseFieldType& other);

private:
    BYTE size_;
    std::unique_ptr<BYTE[]> bytes_;
};

template <BYTE Size>
class SizedFieldType : public BaseFieldType {
public:
    static constexpr BYTE kSize = Size;
    SizedFieldType() : BaseFieldType(Size) {}
    explicit SizedFieldType(const BYTE* bytes) : BaseFieldType(bytes, Size) {}
};

class MacType : public SizedFieldType<6> {
public:
    using SizedFieldType::SizedFieldType;
};
class SnType : public SizedFieldType<8> {
public:
    using SizedFieldType::SizedFieldType;
};
class DDRSnType : public SizedFieldType<15> {
public:
    using SizedFieldType::SizedFieldType;
};
