#pragma once
// The two outside objects a path controller follows: the parameters of the
// layer carried in the path (its payload source), and the injection object
// of a virtual-concatenation member (its trace source).
#include <cstdint>
#include <optional>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/string_container.h"

class DbAppParamBase;
class DbObject;
class Observer;

class SCtrlPayloadSource {
public:
    // A source already attached is let go first.
    void Attach(Observer* observer, DbAppParamBase* source);
    void Detach(Observer* observer);
    // The payload's Mapping code; none without a source.
    std::optional<std::uint8_t> GetMapping() const;

private:
    DbAppParamBase* source_ = nullptr;
};

class SCtrlTraceSource {
public:
    // False, and nothing changes, while a source is attached.
    bool Attach(Observer* observer, DbObject* source, int vcg);
    // The VCG number stays.
    void Detach(Observer* observer);
    bool IsAttached() const { return source_ != nullptr; }

    // "QUOR-VCG<vcg+1>-SQ<applied sequence indicator>" into both traces;
    // true when either changed.
    bool WriteTraces(DbData<StringContainer>& trace16, DbData<StringContainer>& trace64) const;

private:
    DbObject* source_ = nullptr;
    int vcg_ = 0;
    // The source's indicator member, found at the first write after the
    // source is attached.
    mutable const DbData<std::uint32_t>* indicator_ = nullptr;
};
