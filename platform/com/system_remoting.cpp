// The interfaces of the object model that take and give what no table
// describes (an IID, arrays of VARIANTs or structures), whose calls travel
// as operations of their own.
//
// Connection points: FindConnectionPoint, Advise, Unadvise and
// GetConnectionInterface. A client's sink is passed to the point by
// reference, and the events the source fires reach it as calls of its
// dispinterface. The enumerations of points and connections and
// GetConnectionPointContainer are not offered across processes (E_NOTIMPL).
//
// IEnumVARIANT, the enumerator of collections: Next (in batches of at most
// kMaxBatch items a message), Skip, Reset and Clone.
#include <algorithm>

#include "platform/com/connection_point.h"
#include "platform/com/enumerator.h"
#include "platform/com/remoting_runtime.h"
#include "platform/com/variant.h"

namespace quor::com::remoting {

namespace {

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
        if (const HRESULT filled = fill(request.out(), references); FAILED(filled)) return filled;
        const HRESULT result = request.send(*link);
        if (!request.served() || FAILED(result)) return result;
        const HRESULT answered = read(request.reader(), references);
        request.finish(*link, references);
        return FAILED(answered) ? answered : result;
    }
    static HRESULT nothing(wire::Writer&, References&) { return S_OK; }

    CComPtr<IUnknown> manager_;
};

class RemoteContainer : public SystemStandIn<RemoteContainer, IConnectionPointContainer> {
public:
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        if (points) *points = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        if (!point) return E_POINTER;
        *point = nullptr;
        return call(
            kOpFindPoint,
            [&](wire::Writer& out, References&) {
                out.guid(riid);
                return S_OK;
            },
            [&](wire::Reader& in, References& references) {
                return references.read(in, IID_IConnectionPoint, reinterpret_cast<IUnknown**>(point));
            });
    }
};

class RemotePoint : public SystemStandIn<RemotePoint, IConnectionPoint> {
public:
    HRESULT GetConnectionInterface(IID* iid) override {
        if (!iid) return E_POINTER;
        return call(kOpPointInterface, nothing, [&](wire::Reader& in, References&) {
            *iid = in.guid();
            return in.ok() ? S_OK : wire::kBadData;
        });
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        if (container) *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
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
            [](wire::Reader&, References&) { return S_OK; });
    }
    HRESULT EnumConnections(IEnumConnections** connections) override {
        if (connections) *connections = nullptr;
        return E_NOTIMPL;
    }
};

constexpr ULONG kMaxBatch = 256;

class RemoteEnumVariant : public SystemStandIn<RemoteEnumVariant, IEnumVARIANT> {
public:
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        if (!items || (!fetched && count != 1)) return E_POINTER;
        for (ULONG i = 0; i < count; ++i) VariantInit(&items[i]);
        ULONG done = 0;
        HRESULT result = S_OK;
        while (done < count && result == S_OK) {
            const ULONG batch = std::min(count - done, kMaxBatch);
            result = call(
                kOpEnumNext,
                [&](wire::Writer& out, References&) {
                    out.u32(batch);
                    return S_OK;
                },
                [&](wire::Reader& in, References& references) {
                    const ULONG got = in.u32();
                    if (!in.ok() || got > batch) return wire::kBadData;
                    for (ULONG i = 0; i < got; ++i) {
                        const HRESULT read = wire::read_variant(in, &items[done], references);
                        if (FAILED(read)) return read;
                        ++done;
                    }
                    return S_OK;
                });
        }
        if (fetched) *fetched = done;
        if (FAILED(result)) {
            for (ULONG i = 0; i < done; ++i) VariantClear(&items[i]);
            if (fetched) *fetched = 0;
            return result;
        }
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        return call(
            kOpEnumSkip,
            [&](wire::Writer& out, References&) {
                out.u32(count);
                return S_OK;
            },
            [](wire::Reader&, References&) { return S_OK; });
    }
    HRESULT Reset() override {
        return call(kOpEnumReset, nothing, [](wire::Reader&, References&) { return S_OK; });
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        return call(kOpEnumClone, nothing, [&](wire::Reader& in, References& references) {
            return references.read(in, IEnumVARIANT::iid, reinterpret_cast<IUnknown**>(copy));
        });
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

template <class I>
CComPtr<I> as(IUnknown* identity) {
    CComPtr<I> asked;
    identity->QueryInterface(I::iid, reinterpret_cast<void**>(&asked));
    return asked;
}

}  // namespace

bool is_system_interface(REFIID iid) {
    return iid == IID_IConnectionPointContainer || iid == IID_IConnectionPoint || iid == IEnumVARIANT::iid;
}

HRESULT system_proxy(IUnknown* manager, REFIID iid, void** object) {
    *object = nullptr;
    if (iid == IID_IConnectionPointContainer) return make_stand_in<RemoteContainer>(manager, object);
    if (iid == IID_IConnectionPoint) return make_stand_in<RemotePoint>(manager, object);
    if (iid == IEnumVARIANT::iid) return make_stand_in<RemoteEnumVariant>(manager, object);
    return E_NOINTERFACE;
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
            HRESULT found = container->FindConnectionPoint(iid, &point);
            wire::Writer reference;
            if (SUCCEEDED(found)) found = references.write(reference, point, IID_IConnectionPoint);
            begin_answer(out, found);
            if (SUCCEEDED(found)) out.raw(reference.bytes().data(), reference.size());
            return S_OK;
        }
        case kOpAdvise: {
            CComPtr<IConnectionPoint> point = as<IConnectionPoint>(identity);
            CComPtr<IUnknown> sink;
            const HRESULT read = references.read(in, IID_IUnknown, &sink);
            if (FAILED(read)) return read;
            if (!in.at_end()) return wire::kBadData;
            if (!point) return E_NOINTERFACE;
            DWORD cookie = 0;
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
            IID iid{};
            begin_answer(out, point->GetConnectionInterface(&iid));
            out.guid(iid);
            return S_OK;
        }
        case kOpEnumNext: {
            const ULONG count = in.u32();
            CComPtr<IEnumVARIANT> items = as<IEnumVARIANT>(identity);
            if (!in.at_end() || count == 0 || count > kMaxBatch) return wire::kBadData;
            if (!items) return E_NOINTERFACE;
            std::vector<VARIANT> got(count);
            for (VARIANT& item : got) VariantInit(&item);
            ULONG fetched = 0;
            const HRESULT next = items->Next(count, got.data(), &fetched);
            fetched = SUCCEEDED(next) ? std::min(fetched, count) : 0;
            HRESULT written = S_OK;
            wire::Writer values;
            for (ULONG i = 0; i < fetched && SUCCEEDED(written); ++i)
                written = wire::write_variant(values, got[i], references);
            for (VARIANT& item : got) VariantClear(&item);
            const HRESULT answered = FAILED(next) ? next : FAILED(written) ? written : next;
            begin_answer(out, answered);
            out.u32(SUCCEEDED(answered) ? fetched : 0);
            if (SUCCEEDED(answered)) out.raw(values.bytes().data(), values.size());
            return S_OK;
        }
        case kOpEnumSkip: {
            const ULONG count = in.u32();
            CComPtr<IEnumVARIANT> items = as<IEnumVARIANT>(identity);
            if (!in.at_end()) return wire::kBadData;
            if (!items) return E_NOINTERFACE;
            begin_answer(out, items->Skip(count));
            return S_OK;
        }
        case kOpEnumReset: {
            CComPtr<IEnumVARIANT> items = as<IEnumVARIANT>(identity);
            if (!in.at_end()) return wire::kBadData;
            if (!items) return E_NOINTERFACE;
            begin_answer(out, items->Reset());
            return S_OK;
        }
        case kOpEnumClone: {
            CComPtr<IEnumVARIANT> items = as<IEnumVARIANT>(identity);
            if (!in.at_end()) return wire::kBadData;
            if (!items) return E_NOINTERFACE;
            CComPtr<IEnumVARIANT> copy;
            HRESULT cloned = items->Clone(&copy);
            wire::Writer reference;
            if (SUCCEEDED(cloned)) cloned = references.write(reference, copy, IEnumVARIANT::iid);
            begin_answer(out, cloned);
            if (SUCCEEDED(cloned)) out.raw(reference.bytes().data(), reference.size());
            return S_OK;
        }
        default:
            return wire::kBadData;
    }
}

}  // namespace quor::com::remoting
