#pragma once
// One queued notification: the subject (a database object, or another
// subject posted through the manager), the observer types to tell and the
// argument. The record does not own the argument; whoever delivers the
// notification destroys both.
#include <cstdint>

class Argument;
class Subject;

class DbObjectInfo {
public:
    DbObjectInfo(Subject* subject, std::uint8_t type_mask, Argument* argument)
        : subject_(subject), type_mask_(type_mask), argument_(argument) {}
    virtual ~DbObjectInfo() = default;

    Subject* GetSubject() const { return subject_; }
    std::uint8_t GetTypeMask() const { return type_mask_; }
    void SetTypeMask(std::uint8_t type_mask) { type_mask_ = type_mask; }
    Argument* GetArgument() const { return argument_; }

private:
    Subject* subject_;
    std::uint8_t type_mask_;
    Argument* argument_;
};
