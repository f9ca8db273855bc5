/*
 * Finds the bounds of a database member whose value type is known only at run time. MemberBound
 * tries a fixed list of types by dynamic_cast; the first match fills the VARIANT through
 * AsVariant, and no match gives VT_ERROR. A new value type needs an entry in that list and, unless
 * it is an unsigned integer of up to 32 bits, a branch in AsVariant.
 */
#include "instruments/transport/object_model/member_bounds.h"

#include <cstdint>
#include <limits>
#include <type_traits>

#include "instruments/transport/database/db_data.h"
#include "instruments/transport/database/db_data_valid_range.h"

namespace quor::transport {
namespace {

template <class V>
VARIANT AsVariant(V value) {
    VARIANT out{};
    if constexpr (std::is_same_v<V, double>) {
        out.vt = VT_R8;
        out.dblVal = value;
    } else if constexpr (std::is_same_v<V, std::uint64_t>) {
        // The raw 64-bit integer in the currency field, not scaled.
        out.vt = VT_CY;
        out.cyVal.int64 = static_cast<LONGLONG>(value);
    } else {
        // Zero-extended into the 32-bit field.
        out.vt = VT_I4;
        // The bits are kept, so an unsigned int maximum of 4294967295 reads as -1 in lVal, while
        // an unsigned short's 65535 stays 65535.
        out.lVal = static_cast<LONG>(static_cast<std::uint32_t>(value));
    }
    return out;
}

template <class T>
struct Range {
    static bool Read(const DbDataBase& member, Bound bound, VARIANT& out) {
        const auto* range = dynamic_cast<const DbDataValidRange<T>*>(&member);
        if (!range) return false;
        out = AsVariant(bound == Bound::Minimum ? range->GetMinimum() : range->GetMaximum());
        return true;
    }
};

template <class T>
struct Plain {
    static bool Read(const DbDataBase& member, Bound bound, VARIANT& out) {
        if (!dynamic_cast<const DbData<T>*>(&member)) return false;
        out = AsVariant(bound == Bound::Minimum ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max());
        return true;
    }
};

// Tried in order: a range is also a plain member of its type, so it comes first.
template <class... Kinds>
bool ReadFirst(const DbDataBase& member, Bound bound, VARIANT& out) {
    // The fold stops at the first true, and a Read that fails leaves out untouched.
    return (Kinds::Read(member, bound, out) || ...);
}

}  // namespace

VARIANT MemberBound(const DbDataBase& member, Bound bound) {
    VARIANT out{};
    // double and uint64_t have no Plain entry, so only ranges of these types report bounds.
    if (!ReadFirst<Range<unsigned int>, Plain<unsigned int>, Range<unsigned short>, Plain<unsigned short>,
                   Range<unsigned char>, Plain<unsigned char>, Range<double>, Range<std::uint64_t>>(member, bound,
                                                                                                   out)) {
        out.vt = VT_ERROR;
        out.scode = S_OK;
    }
    return out;
}

}  // namespace quor::transport
