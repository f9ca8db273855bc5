#pragma once
// The base of every component that owns database objects, so that it can be
// named as their owner.
class DbOwner {
public:
    virtual ~DbOwner() = default;
};
