#pragma once
// The base of the statistics records that the debug console prints.
class CConsole;

class InternalStats {
public:
    virtual ~InternalStats() = default;
    virtual bool HasActivity() const = 0;
    virtual void Reset() = 0;
    virtual void Dump(CConsole& console) const = 0;
};
