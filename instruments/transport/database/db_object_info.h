#pragma once
// One queued notification: the object, the observer types to tell and the
// argument. The record does not own the argument; whoever delivers the
// notification destroys both.
#include <cstdint>

class DbArgument;
class DbObject;

class DbObjectInfo {
public:
    DbObjectInfo(DbObject* object, std::uint8_t type_mask, DbArgument* argument)
        : object_(object), type_mask_(type_mask), argument_(argument) {}
    virtual ~DbObjectInfo() = default;

    DbObject* GetObject() const { return object_; }
    std::uint8_t GetTypeMask() const { return type_mask_; }
    void SetTypeMask(std::uint8_t type_mask) { type_mask_ = type_mask; }
    DbArgument* GetArgument() const { return argument_; }

private:
    DbObject* object_;
    std::uint8_t type_mask_;
    DbArgument* argument_;
};
