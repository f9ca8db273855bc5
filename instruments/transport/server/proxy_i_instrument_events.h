#pragma once
// The sending side of Tavrick::IInstrumentEvents: the sinks, copied with a
// reference under the point's lock and called after it is left, hear the
// state; then, the same way, its text. A sink's answer
// is not looked at, so a failing or departing sink keeps nothing from the
// others.
#include "outside/tavrick/instrument.h"
#include "platform/com/connection_point.h"

namespace quor::transport {

template <class T>
class CProxyIInstrumentEvents {
public:
    void Fire_InstrumentStateChanged(LONG state) {
        ForEachSink([state](Tavrick::IInstrumentEvents& sink) { sink.InstrumentStateChanged(state); });
    }
    void Fire_InstrumentStateTextChanged(BSTR text) {
        ForEachSink([text](Tavrick::IInstrumentEvents& sink) { sink.InstrumentStateTextChanged(text); });
    }

protected:
    ~CProxyIInstrumentEvents() = default;

private:
    template <class Call>
    void ForEachSink(Call&& call) {
        const quor::com::ConnectionPoint& point =
            static_cast<T*>(this)->template connection_point<Tavrick::IInstrumentEvents>();
        // A copy of the list, so that a sink leaving during the walk moves
        // no other out of its turn.
        for (const CComPtr<IUnknown>& sink : point.sinks()) {
            // The point keeps each sink as its own interface. A sink that
            // throws breaks the COM rules; the others still hear the event.
            try {
                call(*reinterpret_cast<Tavrick::IInstrumentEvents*>(sink.p));
            } catch (...) {
            }
        }
    }
};

}  // namespace quor::transport
