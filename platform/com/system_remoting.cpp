// The interfaces of the object model that take and give what no table
// describes (an IID, arrays of VARIANTs or structures), whose calls travel
// as operations of their own.
//
// Connection points: the container's FindConnectionPoint and
// EnumConnectionPoints; the point's GetConnectionInterface,
// GetConnectionPointContainer, Advise, Unadvise and EnumConnections. A
// client's sink is passed to the point by reference, and the events the
// source fires reach it as calls of its dispinterface. Points, containers
// and sinks travel as references, so a container or sink that comes home
// is the object itself.
//
// Enumerators (IEnumVARIANT, IEnumConnectionPoints, IEnumConnections):
// Next (in batches of at most kMaxBatch items a message), Skip, Reset and
// Clone. Their requests start with the enumerator's IID, which says how
// the items are written; they differ in nothing else.
#include <algorithm>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/com/connection_point.h"
#include "platform/com/enumerator.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/variant.h"

namespace quor::com::remoting {

namespace {

// Bounds a batch on both sides: RemoteEnumerator::Next splits larger requests by it, and
// serve_enumerator refuses a Next above it, so the vector in serve_next holds at most 256 items. A
// Next for 600 items goes out as 256, 256 and 88.
constexpr ULONG kMaxBatch = 256;

// How one item of an enumerator travels. Reading fills an item that is
// empty (value-initialised) and leaves it so, or releasable, on failure.
template <class Item>
struct ItemWire;

template <>
struct ItemWire<VARIANT> {
    static HRESULT write(wire::Writer& out, const VARIANT& item, References& references) {
        return wire::write_variant(out, item, references);
    }
    static HRESULT read(wire::Reader& in, VARIANT* item, References& references) {
        return wire::read_variant(in, item, references);
    }
};

// Interface pointers go as references typed by the interface's own IID, so this one specialisation
// serves any enumerator whose items are interface pointers.
template <class I>
struct ItemWire<I*> {
    static HRESULT write(wire::Writer& out, I* item, References& references) {
        return references.write(out, item, I::iid);
    }
    static HRESULT read(wire::Reader& in, I** item, References& references) {
        return references.read(in, I::iid, reinterpret_cast<IUnknown**>(item));
    }
};

template <>
struct ItemWire<CONNECTDATA> {
    // The cookie goes first and the sink's reference after it; read must take them in the same
    // order.
    static HRESULT write(wire::Writer& out, const CONNECTDATA& item, References& references) {
        out.u32(item.dwCookie);
        return references.write(out, item.pUnk, IID_IUnknown);
    }
    static HRESULT read(wire::Reader& in, CONNECTDATA* item, References& references) {
        item->dwCookie = in.u32();
        // Checked before the reference is read, so that after a message cut short pUnk is still
        // the null it came with and the item can be released.
        if (!in.ok()) return wire::kBadData;
        return references.read(in, IID_IUnknown, &item->pUnk);
    }
};

// Takes the item type from E::Next itself, so the client's and the server's code for one
// enumerator pick the same ItemWire.
template <class E>
using ItemOf = typename detail::next_item<decltype(&E::Next)>::type;

// The enumerators that travel, each told apart by its IID.
template <class... Es>
struct EnumeratorList {
    static bool contains(REFIID iid) { return ((iid == Es::iid) || ...); }
    // Calls `visit` with a null E* for the enumerator `iid` names; false
    // when none does.
    template <class Visit>
    static bool with(REFIID iid, Visit visit) {
        // The comma expression turns the visit into true, so the fold stops at the first match.
        // The pointer carries only a type: the visitors take E from its decltype and do not
        // dereference it.
        return ((iid == Es::iid && (visit(static_cast<Es*>(nullptr)), true)) || ...);
    }
};
using Enumerators = EnumeratorList<IEnumVARIANT, IEnumConnectionPoints, IEnumConnections>;

// A stand-in that answers its own interface and leaves identity, and every
// other interface, to the proxy manager it holds.
template <class Self, class I>
class SystemStandIn : public ComObject<Self, I> {
public:
    static constexpr bool locks_module = false;
    using Interface = I;

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid != I::iid) return manager_->QueryInterface(riid, object);
        this->AddRef();
        *object = static_cast<I*>(this);
        return S_OK;
    }

    void hold(IUnknown* manager) { manager_ = manager; }

protected:
    // Sends `op` with what `fill` writes, and reads what a served request
    // answers with `read`.
    template <class Fill, class Read>
    HRESULT call(std::uint8_t op, Fill fill, Read read) {
        std::string endpoint;
        std::uint64_t oid = 0;
        if (!proxy_origin(manager_, &endpoint, &oid)) return E_UNEXPECTED;
        HRESULT linked = S_OK;
        std::shared_ptr<Connection> link = connection_to(endpoint, &linked);
        if (!link) return linked;
        Request request(oid, op);
        References references(peer_of(*link));
        // The arguments are written before anything is sent, so a failure here returns without a
        // message having gone out.
        if (const HRESULT filled = fill(request.out(), references); FAILED(filled)) return filled;
        const HRESULT result = request.send(*link);
        // The body is read only for a request that was served and whose result is a success. That
        // is why the server may put a zero cookie or count after a failing result: it is not
        // looked at.
        if (!request.served() || FAILED(result)) return result;
        const HRESULT answered = read(request.reader(), references);
        // Runs before `answered` is judged, so a body that could not be read does not skip it.
        request.finish(*link, references);
        // A failure to read the answer wins. Otherwise the remote result passes on unchanged, so
        // an S_FALSE from Skip reaches the caller as S_FALSE.
        return FAILED(answered) ? answered : result;
    }
    static HRESULT nothing(wire::Writer&, References&) { return S_OK; }
    static HRESULT nothing_back(wire::Reader&, References&) { return S_OK; }

    // An operation that answers a reference to an R.
    template <class R, class Fill>
    HRESULT fetch(std::uint8_t op, Fill fill, R** got) {
        // A null `got` is refused before any message is sent. The pointer is then cleared, so a
        // call that fails on the way leaves null and not a stale value.
        if (!got) return E_POINTER;
        *got = nullptr;
        return call(op, fill, [&](wire::Reader& in, References& references) {
            return references.read(in, R::iid, reinterpret_cast<IUnknown**>(got));
        });
    }

    CComPtr<IUnknown> manager_;
};

class RemoteContainer : public SystemStandIn<RemoteContainer, IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        return fetch(kOpContainerPoints, nothing, points);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        // The lambda may borrow riid by reference because the request is filled before fetch
        // returns.
        return fetch(
            kOpFindPoint,
            [&](wire::Writer& out, References&) {
                out.guid(riid);
                return S_OK;
            },
            point);
    }
};

class RemotePoint : public SystemStandIn<RemotePoint, IConnectionPoint> {
public:
    HRESULT GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        return call(kOpPointInterface, nothing, [&](wire::Reader& in, References&) {
            *iid = in.guid();
            // in.guid() gives a value even when the body is too short, so the reader's state
            // decides whether the call succeeded.
            return in.ok() ? S_OK : wire::kBadData;
        });
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        return fetch(kOpPointContainer, nothing, container);
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
        // The cookie is checked and cleared before the sink is looked at, so a null sink also
        // leaves 0 in it. Neither null costs a message.
        if (!cookie) return E_POINTER;
        *cookie = 0;
        if (!sink) return E_POINTER;
        return call(
            kOpAdvise,
            [&](wire::Writer& out, References& references) { return references.write(out, sink, IID_IUnknown); },
            [&](wire::Reader& in, References&) {
                *cookie = in.u32();
                return in.ok() ? S_OK : wire::kBadData;
            });
    }
    HRESULT Unadvise(DWORD cookie) override {
        return call(
            kOpUnadvise,
            [&](wire::Writer& out, References&) {
                out.u32(cookie);
                return S_OK;
            },
            nothing_back);
    }
    HRESULT EnumConnections(IEnumConnections** connections) override {
        return fetch(kOpPointConnections, nothing, connections);
    }
};

template <class E>
class RemoteEnumerator : public SystemStandIn<RemoteEnumerator<E>, E> {
    using Base = SystemStandIn<RemoteEnumerator<E>, E>;
    using Item = ItemOf<E>;

public:
    // Gathers the items over as many requests as `count` needs; `done` is both the number taken so
    // far and the index of the next free slot. On failure the caller gets nothing: the items
    // already taken are released and *fetched stays 0.
    HRESULT Next(ULONG count, Item* items, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        // COM allows a null `fetched` only when one item is asked for, because S_OK or S_FALSE
        // then tells the number by itself.
        if (!items || (!fetched && count != 1)) return E_POINTER;
        // The caller's array may hold anything, while ItemWire::read needs empty items.
        std::fill(items, items + count, Item{});
        ULONG done = 0;
        HRESULT result = S_OK;
        // A short batch ends the run, whatever the answer says, so that a
        // peer answering S_OK with nothing cannot keep us asking.
        for (bool more = true; done < count && more;) {
            // With 600 asked for and 300 there, the first batch brings 256 and is full, so a
            // second asks for 256 again and brings 44. That one is short, the run ends with done
            // at 300, and the result is S_FALSE.
            const ULONG batch = std::min(count - done, kMaxBatch);
            result = this->call(kOpEnumNext, header(batch), [&](wire::Reader& in, References& references) {
                const ULONG got = in.u32();
                // More items than asked for could run past the end of the caller's array, so the
                // count is refused before the first item is read.
                if (!in.ok() || got > batch) return wire::kBadData;
                more = got == batch;
                for (ULONG i = 0; i < got; ++i) {
                    const HRESULT read = ItemWire<Item>::read(in, &items[done], references);
                    if (FAILED(read)) {
                        // The item that failed is not in `done` yet, so it is released here; the
                        // loop after the batches releases those before it.
                        EnumItem<Item>::release(&items[done]);
                        return read;
                    }
                    ++done;
                }
                return S_OK;
            });
            // Any result but S_OK ends the run as well, an S_FALSE that comes with a full batch
            // included.
            more = more && result == S_OK;
        }
        if (FAILED(result)) {
            // `done` spans all batches, so items from earlier requests that succeeded are released
            // too.
            for (ULONG i = 0; i < done; ++i) EnumItem<Item>::release(&items[i]);
            return result;
        }
        if (fetched) *fetched = done;
        // Judged by the total and not by the last answer. A count of 0 with `fetched` given sends
        // no request and is S_OK.
        return done == count ? S_OK : S_FALSE;
    }
    // Skip needs no batches, as it carries a number and no items. The this-> and Base:: are
    // required because the base class depends on E, and a plain name would not be looked up there.
    HRESULT Skip(ULONG count) override { return this->call(kOpEnumSkip, header(count), Base::nothing_back); }
    HRESULT Reset() override { return this->call(kOpEnumReset, header(std::nullopt), Base::nothing_back); }
    HRESULT Clone(E** copy) override { return this->fetch(kOpEnumClone, header(std::nullopt), copy); }

private:
    // Writes the enumerator's IID, then the count when there is one.
    static auto header(std::optional<ULONG> count) {
        // Captures the count by value, because the lambda is called after header has returned and
        // its parameter is gone.
        return [count](wire::Writer& out, References&) {
            out.guid(E::iid);
            if (count) out.u32(*count);
            return S_OK;
        };
    }
};

template <class StandIn>
HRESULT make_stand_in(IUnknown* manager, void** object) {
    CComPtr<StandIn> made;
    const HRESULT created = StandIn::ComObject::CreateInstance(&made.p);
    if (FAILED(created)) return created;
    made->hold(manager);
    *object = static_cast<typename StandIn::Interface*>(made.Detach());
    return S_OK;
}

// Drops the HRESULT, because null tells the callers enough: they answer it with E_NOINTERFACE.
template <class I>
CComPtr<I> as(IUnknown* identity) {
    CComPtr<I> asked;
    identity->QueryInterface(I::iid, reinterpret_cast<void**>(&asked));
    return asked;
}

// Answers `result` and, when it succeeded, the reference to `object` as `iid`.
HRESULT answer_reference(wire::Writer& out, References& references, HRESULT result, IUnknown* object, REFIID iid) {
    // The result stands before the reference in the answer, yet writing the reference can still
    // change it. So the reference goes to a buffer of its own first, and when that fails the
    // answer carries the failure with no half-written reference behind it.
    wire::Writer reference;
    if (SUCCEEDED(result)) result = references.write(reference, object, iid);
    begin_answer(out, result);
    if (SUCCEEDED(result)) out.raw(reference.bytes().data(), reference.size());
    // S_OK means that the request was answered; the method's own result, good or bad, is inside
    // the answer. A request that is refused returns its error instead, with no answer begun.
    return S_OK;
}

// A request without arguments that a member of I answers with an R.
template <class I, class R>
HRESULT serve_fetch(HRESULT (I::*member)(R**), IUnknown* identity, wire::Reader& in, wire::Writer& out,
                    References& references) {
    CComPtr<I> target = as<I>(identity);
    // These requests carry no arguments, so bytes left over refuse the request before the member
    // is called.
    if (!in.at_end()) return wire::kBadData;
    if (!target) return E_NOINTERFACE;
    CComPtr<R> got;
    const HRESULT result = (target.p->*member)(&got);
    return answer_reference(out, references, result, got, R::iid);
}

// Answers one batch as the result, the number of items and then the items. An enumerator that
// gives 3 of 5 with S_FALSE is answered as S_FALSE, 3 and three items; a failure is answered with
// the number 0 and nothing after it.
template <class E>
HRESULT serve_next(E& items, ULONG count, wire::Writer& out, References& references) {
    using Item = ItemOf<E>;
    // The items start value-initialised, so slots the enumerator does not fill are empty.
    std::vector<Item> got(count);
    ULONG fetched = 0;
    const HRESULT next = items.Next(count, got.data(), &fetched);
    // Only what the enumerator says it gave is ours to write and release.
    fetched = SUCCEEDED(next) ? std::min(fetched, count) : 0;
    HRESULT written = S_OK;
    wire::Writer values;
    // Writing stops at the first failure, but the loop below releases all fetched items, written
    // or not, since the enumerator handed over every one.
    for (ULONG i = 0; i < fetched && SUCCEEDED(written); ++i)
        written = ItemWire<Item>::write(values, got[i], references);
    for (ULONG i = 0; i < fetched; ++i) EnumItem<Item>::release(&got[i]);
    // The enumerator's own failure comes first, then a failure to write. Otherwise `next` is kept
    // as it is, so that S_FALSE for a short batch gets through.
    const HRESULT answered = FAILED(next) ? next : FAILED(written) ? written : next;
    begin_answer(out, answered);
    out.u32(SUCCEEDED(answered) ? fetched : 0);
    if (SUCCEEDED(answered)) out.raw(values.bytes().data(), values.size());
    return S_OK;
}

template <class E>
HRESULT serve_enumerator(std::uint8_t op, IUnknown* identity, wire::Reader& in, wire::Writer& out,
                         References& references) {
    // Mirrors RemoteEnumerator::header: Next and Skip have a count after the IID, Reset and Clone
    // have none.
    const bool counted = op == kOpEnumNext || op == kOpEnumSkip;
    const ULONG count = counted ? in.u32() : 0;
    CComPtr<E> items = as<E>(identity);
    // The count is limited for Next alone, where it sizes a vector. A Skip of 0 or of 1000 goes to
    // the enumerator as it is.
    if (!in.at_end() || (op == kOpEnumNext && (count == 0 || count > kMaxBatch))) return wire::kBadData;
    if (!items) return E_NOINTERFACE;
    switch (op) {
        case kOpEnumNext:
            return serve_next(*items.p, count, out, references);
        case kOpEnumSkip:
            begin_answer(out, items->Skip(count));
            return S_OK;
        case kOpEnumReset:
            begin_answer(out, items->Reset());
            return S_OK;
        case kOpEnumClone: {
            CComPtr<E> copy;
            const HRESULT cloned = items->Clone(&copy);
            return answer_reference(out, references, cloned, copy, E::iid);
        }
        default:
            return wire::kBadData;
    }
}

HRESULT serve_enumerator_op(std::uint8_t op, IUnknown* identity, wire::Reader& in, wire::Writer& out,
                            References& references) {
    const GUID iid = in.guid();
    // Stays so when the IID cannot be read or names none of the listed enumerators, which refuses
    // the request without touching the object.
    HRESULT served = wire::kBadData;
    if (in.ok()) {
        // The lambda is compiled once for each listed enumerator, and the IID from the message
        // picks the one that runs.
        Enumerators::with(iid, [&](auto* kind) {
            using E = std::remove_pointer_t<decltype(kind)>;
            served = serve_enumerator<E>(op, identity, in, out, references);
        });
    }
    return served;
}

}  // namespace

// Names the same interfaces as system_proxy. An enumerator added to Enumerators enters both by
// itself; any other interface needs a line in each.
bool is_system_interface(REFIID iid) {
    return iid == IID_IConnectionPointContainer || iid == IID_IConnectionPoint || Enumerators::contains(iid);
}

HRESULT system_proxy(IUnknown* manager, REFIID iid, void** object) {
    *object = nullptr;
    if (iid == IID_IConnectionPointContainer) return make_stand_in<RemoteContainer>(manager, object);
    if (iid == IID_IConnectionPoint) return make_stand_in<RemotePoint>(manager, object);
    // Remains the result when no listed enumerator matches; *object is then the null set above.
    HRESULT made = E_NOINTERFACE;
    Enumerators::with(iid, [&](auto* kind) {
        using E = std::remove_pointer_t<decltype(kind)>;
        made = make_stand_in<RemoteEnumerator<E>>(manager, object);
    });
    return made;
}

HRESULT serve_system_op(std::uint8_t op, IUnknown* identity, wire::Reader& in, wire::Writer& out,
                        References& references) {
    switch (op) {
        case kOpFindPoint: {
            const GUID iid = in.guid();
            CComPtr<IConnectionPointContainer> container = as<IConnectionPointContainer>(identity);
            if (!in.at_end()) return wire::kBadData;
            if (!container) return E_NOINTERFACE;
            CComPtr<IConnectionPoint> point;
            const HRESULT found = container->FindConnectionPoint(iid, &point);
            return answer_reference(out, references, found, point, IID_IConnectionPoint);
        }
        case kOpContainerPoints:
            return serve_fetch(&IConnectionPointContainer::EnumConnectionPoints, identity, in, out, references);
        case kOpPointContainer:
            return serve_fetch(&IConnectionPoint::GetConnectionPointContainer, identity, in, out, references);
        case kOpPointConnections:
            return serve_fetch(&IConnectionPoint::EnumConnections, identity, in, out, references);
        case kOpAdvise: {
            CComPtr<IConnectionPoint> point = as<IConnectionPoint>(identity);
            CComPtr<IUnknown> sink;
            // `sink` holds the reference for the length of this call only; a point that keeps the
            // sink takes a reference of its own, as COM requires.
            const HRESULT read = references.read(in, IID_IUnknown, &sink);
            if (FAILED(read)) return read;
            if (!in.at_end()) return wire::kBadData;
            if (!point) return E_NOINTERFACE;
            DWORD cookie = 0;
            // Advise runs as the argument of begin_answer, so the cookie is set by the time it is
            // written below. It is written after a failure too, where the client does not read it.
            begin_answer(out, point->Advise(sink, &cookie));
            out.u32(cookie);
            return S_OK;
        }
        case kOpUnadvise: {
            const DWORD cookie = in.u32();
            CComPtr<IConnectionPoint> point = as<IConnectionPoint>(identity);
            if (!in.at_end()) return wire::kBadData;
            if (!point) return E_NOINTERFACE;
            begin_answer(out, point->Unadvise(cookie));
            return S_OK;
        }
        case kOpPointInterface: {
            CComPtr<IConnectionPoint> point = as<IConnectionPoint>(identity);
            if (!in.at_end()) return wire::kBadData;
            if (!point) return E_NOINTERFACE;
            // Zeroed so that the bytes written below are defined even when GetConnectionInterface
            // fails without setting it.
            IID iid{};
            begin_answer(out, point->GetConnectionInterface(&iid));
            out.guid(iid);
            return S_OK;
        }
        case kOpEnumNext:
        case kOpEnumSkip:
        case kOpEnumReset:
        case kOpEnumClone:
            return serve_enumerator_op(op, identity, in, out, references);
        default:
            return wire::kBadData;
    }
}

}  // namespace quor::com::remoting
