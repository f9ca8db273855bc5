#pragma once
// The connection points of a layer object: IBaseObjectEvents, which every
// layer class lists as its default source, beside the class's own events
// interfaces. The container is ComBaseObject's, which hears of each
// connection made or ended.
#include "instruments/transport/object_model/object_model_interfaces.h"
#include "platform/com/connection_point.h"

namespace quor::transport {

// The point of `Source` in T's container. Firing copies the sinks with a
// reference under the point's lock and calls them after leaving it, so a
// sink may advise or unadvise from its callback; a failing sink does not
// stop the others.
template <class T, class Source>
class CProxyBaseEvents {
protected:
    quor::com::ConnectionPoint& Point() { return static_cast<T*>(this)->template connection_point<Source>(); }
    ~CProxyBaseEvents() = default;
};

template <class T, class Source = IBaseObjectEvents>
class CProxyIBaseObjectEvents : public CProxyBaseEvents<T, Source> {
public:
    // NotifyUpdate(text) on every connected sink.
    void Fire_NotifyUpdate(BSTR text) { this->Point().fire(DISPID_NotifyUpdate, text); }

protected:
    ~CProxyIBaseObjectEvents() = default;
};

}  // namespace quor::transport
